# bash completion for tarnel: commands, options, and the logical library names of the
# initialization file in use (as "tarnel maps --names" lists them, with --ini when given).

_tarnel_libraries() {
    local ini=() i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        [[ ${COMP_WORDS[i]} == --ini ]] && ini=(--ini "${COMP_WORDS[i + 1]}")
    done
    "${COMP_WORDS[0]}" "${ini[@]}" maps --names 2>/dev/null
}

_tarnel() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="dir info resolve check dump stale diff sources new create rm prop map unmap maps ar help"
    local command="" i positional=0 arsub=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        local w=${COMP_WORDS[i]}
        case $w in
            --ini | --kind | --of | --secondary | --map) ((i++)); continue ;;
            -*) continue ;;
        esac
        if [[ -z $command ]]; then command=$w; continue; fi
        ((positional++))
        [[ $command == ar && $positional == 2 ]] && arsub=$w
    done

    case $prev in
        --ini) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --kind)
            COMPREPLY=($(compgen -W "vhdl-ams-entity vhdl-ams-arch vhdl-ams-config vhdl-ams-package vhdl-ams-pkg-body vlog-ams-module vlog-ams-config vlog-ams-connect-spec vlog-ams-connectmodule spice external" -- "$cur"))
            return ;;
        --of | --secondary | --map) return ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--ini --verbose --version --help" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local options="--help"
        case $command in
            dir) options+=" -l --long --json" ;;
            info | dump | stale | diff | maps) options+=" --json" ;;
            resolve) options+=" --explain --json" ;;
            check) options+=" --deep --json" ;;
            sources) options+=" --json --csv" ;;
            new) options+=" --map" ;;
            create) options+=" --kind --of --force" ;;
            prop) options+=" --secondary --json" ;;
            ar) [[ $arsub == list || $arsub == stat ]] && options+=" --json" ;;
        esac
        [[ $command == maps ]] && options+=" --names"
        COMPREPLY=($(compgen -W "$options --ini --verbose" -- "$cur"))
        return
    fi

    case $command in
        help) [[ $positional == 0 ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        dir | info | resolve | check | dump | stale | diff | sources | create | rm | prop)
            if [[ $positional == 0 || $command == resolve || $command == check ||
                ($command == diff && $positional == 1) ]]; then
                COMPREPLY=($(compgen -W "$(_tarnel_libraries)" -- "$cur") $(compgen -d -- "$cur"))
            elif [[ $command == prop && $positional == 2 ]]; then
                COMPREPLY=($(compgen -W "get set unset" -- "$cur"))
            elif [[ $command == prop && $positional == 3 ]]; then
                COMPREPLY=($(compgen -W "tool-kind shared-lib so-init-func version source-mtime source-dir source short-name depends config-arch config-entity" -- "$cur"))
            fi ;;
        unmap) [[ $positional == 0 ]] && COMPREPLY=($(compgen -W "$(_tarnel_libraries)" -- "$cur")) ;;
        map) [[ $positional == 1 ]] && COMPREPLY=($(compgen -d -- "$cur")) ;;
        new) COMPREPLY=($(compgen -d -- "$cur")) ;;
        ar)
            if [[ $positional == 0 ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            elif [[ $positional == 1 ]]; then
                COMPREPLY=($(compgen -W "list cat put rm compact stat" -- "$cur"))
            elif [[ $arsub == put && $positional == 3 ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            fi ;;
    esac
}

complete -F _tarnel tarnel
