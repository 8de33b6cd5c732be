# Helpers the desktop tests share; sourced by them.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need_tool() {
    command -v "$1" >/dev/null || fail "$1 is missing (scripts/install-deps installs it)"
}

# The program an entry's Exec line starts, decoded as a desktop would: the
# value's own escapes first, then the first argument's quoting, then %%.
exec_program() {
    local value raw="" i c quoted=0 out=""
    value=$(sed -n 's/^Exec=//p' "$1")
    for ((i = 0; i < ${#value}; i++)); do
        c=${value:i:1}
        if [ "$c" = '\' ]; then
            ((i++))
            case ${value:i:1} in
                s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; *) c=${value:i:1} ;;
            esac
        fi
        raw+=$c
    done
    if [ "${raw:0:1}" = '"' ]; then
        for ((i = 1; i < ${#raw}; i++)); do
            c=${raw:i:1}
            if [ "$c" = '\' ]; then
                ((i++))
                out+=${raw:i:1}
            elif [ "$c" = '"' ]; then
                quoted=1
                break
            else
                out+=$c
            fi
        done
        [ $quoted = 1 ] || fail "$1: the quote of the Exec line is not closed"
    else
        out=${raw%% *}
    fi
    printf '%s' "${out//%%/%}"
}
