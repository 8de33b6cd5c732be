# grave_write_desktop_entry(TEMPLATE OUT PROGRAM): writes the desktop entry
# TEMPLATE to OUT with its Exec line starting the program at the absolute
# path PROGRAM. A menu does not look programs up on the user's PATH the way a
# shell does (~/.local/bin often is not on it), so the entry names the path.
function(grave_write_desktop_entry template out program)
    if(program MATCHES "[\n\r\t]")
        message(FATAL_ERROR "A desktop entry cannot start \"${program}\": "
                            "its path holds a control character")
    endif()
    # Quoted as the Exec key wants when the path holds anything beyond the
    # plainest characters: inside double quotes, " ` $ and \ take a backslash.
    if(program MATCHES "^[A-Za-z0-9/._+-]+$")
        set(exec "${program}")
    else()
        string(REPLACE "\\" "\\\\" exec "${program}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
        set(exec "\"${exec}\"")
    endif()
    # A literal percent sign is doubled, and the value as a whole is a
    # desktop entry string, whose own escape character is the backslash.
    string(REPLACE "%" "%%" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    set(GRAVE_EXEC "${exec}")
    configure_file("${template}" "${out}" @ONLY)
endfunction()
