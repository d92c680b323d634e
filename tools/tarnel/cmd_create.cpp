/*
 * Implements tarnel create. It parses the kind first, then opens the library, finds the --of
 * primary if one is given, and looks for a unit of the same name. A same-named unit stops the
 * command unless --force is set. Otherwise the unit is created and the library is written back
 * through closeLibrary, and the result line is printed only when that write succeeds. Each failing
 * step returns early, before closeLibrary.
 */
#include <cstdio>
#include <memory>

#include "tarnel.h"

namespace {

struct CreateOptions {
    std::string library;
    std::string name;
    std::string kind;
    std::string primary;
    bool force = false;
};

// Kind names joined with |, used both in the --kind help and in the unknown-kind message.
std::string kindList() {
    return joined(creatableKindNames(), "|");
}

// What creating name would replace, in words; "" when nothing.
std::string replaced(DesignUnit *existing) {
    // For a primary unit with secondaries, the text adds their count and names after the kind and
    // name, for example "'top' with its 2 secondary units (rtl, behav)". A count of 1 gives the
    // singular "unit".
    if (!existing) return "";
    UnitFacts f = unitFacts(existing);
    std::string what = std::string(unitKindName(f.letter)) + " '" + f.name + "'";
    KovUnitList *list = kov_IsPrimaryUnit(existing) ? kov_ListSecondaryUnits(existing) : nullptr;
    int count = kov_CountUnits(list);
    if (count > 0) {
        what += " with its " + std::to_string(count) + " secondary unit" + (count == 1 ? "" : "s") +
                " (";
        for (int i = 0; i < count; ++i)
            what += std::string(i ? ", " : "") + listedName(kov_GetListedUnit(list, i));
        what += ")";
    }
    kov_FreeUnitList(list);
    return what;
}

void runCreate(Tool &tool, const CreateOptions &opt) {
    tool.begin("create");
    // Parsing the kind before the library is opened makes an unknown kind a usage error (status 2)
    // that never touches the library.
    int kind = parseCreateKind(opt.kind);
    if (kind < 0) {
        tool.fail(TARNEL_USAGE, "unknown kind '%s'%s (--kind %s, a kind letter, or a code)",
                  opt.kind.c_str(), didYouMean(opt.kind, creatableKindNames()).c_str(),
                  kindList().c_str());
        return;
    }
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    DesignUnit *primary = nullptr;
    // findUnit reports a missing primary itself, so the command only has to return.
    if (!opt.primary.empty() && !(primary = findUnit(tool, lib, opt.library, opt.primary, "")))
        return;
    // With --of the name is looked up among that primary's secondaries; otherwise it is looked up
    // among the library's primary units.
    DesignUnit *existing = primary ? kov_LibFindSecondaryDesignUnit(primary, opt.name.c_str())
                                   : kov_LibFindPrimaryDesignUnit(lib, opt.name.c_str(), 0);
    if (existing && !opt.force) {
        tool.fail(TARNEL_FAILED,
                  "'%s' would replace the %s of library '%s'; nothing was changed (--force "
                  "replaces it)",
                  opt.name.c_str(), replaced(existing).c_str(), opt.library.c_str());
        return;
    }
    DesignUnit *unit = primary ? kov_LibCreateSecondaryDesignUnit(primary, opt.name.c_str(), kind)
                               : kov_LibCreatePrimaryDesignUnit(lib, opt.name.c_str(), kind);
    // Nothing is written when the create was refused, so the library on disk is unchanged.
    if (!unit) {
        // The refusal is explained by testing causes in a fixed order: a primary with an empty
        // name, a name with a line break, kind 36, and last a kind that is not made in this role.
        const char *role = primary ? "secondary" : "primary";
        if (!primary && opt.name.empty())
            tool.fail(TARNEL_FAILED, "cannot create a primary unit without a name");
        else if (opt.name.find_first_of("\r\n") != std::string::npos)
            tool.fail(TARNEL_FAILED, "cannot create '%s': the name holds a line break",
                      opt.name.c_str());
        else if (kind == KOV_UNIT_NO_KIND)
            tool.fail(TARNEL_FAILED, "cannot create '%s': kind 36 stands for no unit kind",
                      opt.name.c_str());
        else
            tool.fail(TARNEL_FAILED,
                      "cannot create '%s': kind %s is not made as a %s unit (primary: "
                      "vhdl-ams-entity, vhdl-ams-config, vhdl-ams-package, vhdl-ams-pkg-body, "
                      "vlog-ams-module, vlog-ams-config, spice; secondary: vhdl-ams-arch, spice)",
                      opt.name.c_str(), opt.kind.c_str(), role);
        return;
    }
    // A successful write-back prints "replaced" when a unit of that name already existed, and
    // "created" otherwise.
    if (closeLibrary(tool, lib, opt.library))
        std::printf(
            "%s %s in %s\n", existing ? "replaced" : "created",
            unitLabel(primary ? kov_GetUnitName(primary) : opt.name, primary ? opt.name : "")
                .c_str(),
            opt.library.c_str());
}

}  // namespace

void addCreateCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<CreateOptions>();
    CLI::App *cmd = app.add_subcommand("create", "Create a mixed-signal, Spice or external unit");
    setUsage(cmd, "tarnel create [--force] --kind KIND [--of PRIMARY] LIB NAME");
    cmd->add_option("LIB", opt->library, "Library name")->required()->type_name("");
    cmd->add_option("NAME", opt->name, "Name of the new unit")->required()->type_name("");
    // parseCreateKind accepts a kind name, a kind letter or a numeric code; a negative result
    // means the text matched none of them.
    cmd->add_option("--kind", opt->kind, "Unit kind: " + kindList() + " (or its letter or code)")
        ->required()
        ->type_name("KIND");
    cmd->add_option("--of", opt->primary, "Make a secondary unit of this primary unit")
        ->type_name("PRIMARY");
    cmd->add_flag("--force", opt->force, "Replace a unit of that name (and its secondary units)");
    cmd->callback([&tool, opt] { runCreate(tool, *opt); });
}
