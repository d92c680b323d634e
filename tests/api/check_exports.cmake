cmake_minimum_required(VERSION 3.20)
# Lists what LIBRARY exports (MODE nm: nm -D; MODE objdump: the DLL's export table) and fails
# unless every exported function of the interface is there and nothing else is.
if(MODE STREQUAL "nm")
    execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing
                    RESULT_VARIABLE rc)
    string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" entries "${listing}")
    set(names)
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${entry}")
        list(APPEND names ${name})
    endforeach()
else()
    execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
    # Only the name table of the export directory; it ends at the first empty line.
    string(FIND "${listing}" "[Ordinal/Name Pointer] Table" start)
    if(start LESS 0)
        set(listing "")
    else()
        string(SUBSTRING "${listing}" ${start} -1 listing)
        string(FIND "${listing}" "\n\n" end)
        string(SUBSTRING "${listing}" 0 ${end} listing)
    endif()
    # Lines such as "	[   3] kov_LibOpenLibrary".
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" entries "${listing}")
    set(names)
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
        list(APPEND names ${name})
    endforeach()
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}")
endif()

set(required
    kov_LibOpenLibrary kov_LibCloseLibrary kov_LibIsValidLibrary kov_LibGetPhysicalLibrary
    kov_LibGetObjDirName kov_LibFindPrimaryDesignUnit kov_LibFindSecondaryDesignUnit
    kov_LibCreatePrimaryDesignUnit kov_LibCreateSecondaryDesignUnit kov_LibDeleteDesignUnit
    kov_LibAddInternalProperty kov_LibRemoveInternalProperty kov_LibGetInternalPropertyValue
    kov_LibAddExternalProperty kov_LibRemoveExternalProperty kov_LibGetExternalPropertyValue
    kov_CheckExternalPropertyId
    kov_ResetLibInfo kov_FirstDuName kov_NextDuName kov_GetLibInfoData kov_FreeLibInfoData
    memFree kov_Version
    kov_LibGetLibrary kov_GetLibDirectory kov_GetLibFormat kov_GetLibMaxNameLength
    kov_IsArchiveLibrary kov_GetLibCompactThreshold
    kov_GetUnitName kov_GetUnitDisplayName kov_GetUnitKind kov_GetUnitKindName kov_IsPrimaryUnit
    kov_GetPrimaryUnit kov_GetUnitLibrary kov_DescribeUnit
    kov_ListPrimaryUnits kov_ListSecondaryUnits kov_CountUnits kov_GetListedUnit kov_FreeUnitList
    kov_GetFirstUnitGroup kov_GetFirstLibGroup kov_GetNextGroup kov_GetFirstChildGroup
    kov_GetParentGroup kov_GetGroupName kov_GetGroupDepth
    kov_ListUnitProperties kov_ListLibProperties kov_ListGroupProperties kov_CountProperties
    kov_GetListedProperty kov_FreePropertyList kov_GetPropertyCode kov_GetPropertyType
    kov_GetPropertyText kov_GetPropertyInt kov_GetPropertyReal kov_CountPropertyElements
    kov_GetPropertyElement kov_GetPropertyKindName kov_FindPropertyKind
    kov_GetPropertyKindDescription kov_GetPropertyKindValueType
    kovarOpenArchiveFile kovarCloseArchive kovarListMembers kovarCountMembers kovarGetMemberName
    kovarGetMemberSize kovarGetMemberDate kovarIsJunkMember kovarFreeMemberList
    kovarGetArchiveStats kovarRemoveMember kovarCompactArchive
    kov_SetMessageHandler kov_GetLastMessage kov_ClearLastMessage kov_SetExitMode
    kov_ExplainLibrary kov_ListLibraryMappings kov_CheckLibraryInfo
    kovarGetLastFailure kovarClearLastFailure
    kov_GetConfigFile kov_GetMappingFile kov_SetLibraryMapping kov_RemoveLibraryMapping)
set(failed FALSE)
foreach(name IN LISTS required)
    if(NOT name IN_LIST names)
        message(SEND_ERROR "not exported: ${name}")
        set(failed TRUE)
    endif()
endforeach()
foreach(name IN LISTS names)
    if(NOT name MATCHES "^(kov_[A-Za-z]+|kovar[A-Za-z0-9_]*|memFree)$")
        message(SEND_ERROR "exported but not part of the interface: ${name}")
        set(failed TRUE)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "export list of ${LIBRARY} is wrong")
endif()
list(LENGTH names count)
message(STATUS "${count} exports, all of the interface")
