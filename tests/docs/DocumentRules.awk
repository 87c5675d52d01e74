# Holds one document to the repository it describes (see
# CheckDocuments.sh). Variables: root, the repository; doc, the document's
# path below it. Prints one line per fault, "doc:line: why", and one per
# block that is not run, "doc:line: not run: why"; exits 1 on any fault.

function fault(why) {
    printf "%s:%d: %s\n", doc, block_line ? block_line : FNR, why
    faults++
}

function quoted(text) {
    gsub(/'/, "'\\''", text)
    return "'" text "'"
}

function exists(path) {
    return system("test -e " quoted(path)) == 0
}

function directory_of(path) {
    if (path !~ /\//)
        return ""
    sub(/\/[^\/]*$/, "", path)
    return path "/"
}

# "a/b/../c" as "a/c".
function normal(path,    parts, count, i, kept, out) {
    count = split(path, parts, "/")
    kept = 0
    for (i = 1; i <= count; i++) {
        if (parts[i] == "." || parts[i] == "")
            continue
        if (parts[i] == ".." && kept > 0 && stack[kept] != "..") {
            kept--
            continue
        }
        stack[++kept] = parts[i]
    }
    out = ""
    for (i = 1; i <= kept; i++)
        out = out (i > 1 ? "/" : "") stack[i]
    return out
}

function contents(path,    line, text) {
    if (path in read_files)
        return read_files[path]
    text = ""
    while ((getline line < path) > 0)
        text = text line "\n"
    close(path)
    read_files[path] = text
    return text
}

# The anchor a heading gets: lower case, punctuation dropped, spaces as hyphens.
function slug(heading,    out) {
    out = tolower(heading)
    gsub(/[^a-z0-9 _-]/, "", out)
    gsub(/ /, "-", out)
    return out
}

function has_anchor(path, anchor,    text, count, lines, i, fenced, heading) {
    count = split(contents(path), lines, "\n")
    fenced = 0
    for (i = 1; i <= count; i++) {
        if (lines[i] ~ /^```/)
            fenced = !fenced
        if (fenced || lines[i] !~ /^#+ /)
            continue
        heading = lines[i]
        sub(/^#+ /, "", heading)
        if (slug(heading) == anchor)
            return 1
    }
    return 0
}

function check_link(target,    file, anchor, at, path) {
    if (target ~ /^[a-z]+:/)
        return
    file = target
    anchor = ""
    at = index(target, "#")
    if (at) {
        file = substr(target, 1, at - 1)
        anchor = substr(target, at + 1)
    }
    path = file == "" ? doc : normal(directory_of(doc) file)
    if (!exists(root "/" path)) {
        fault("the link to " target " leads nowhere: no " path)
        return
    }
    if (anchor != "" && path ~ /\.md$/ && !has_anchor(root "/" path, anchor))
        fault("the link to " target " names no heading of " path)
}

# Backquoted names that start with a folder of the repository.
function check_paths(text,    name) {
    while (match(text, /`[^`]+`/)) {
        name = substr(text, RSTART + 1, RLENGTH - 2)
        text = substr(text, RSTART + RLENGTH)
        if (name !~ /^(include|library|checked|capture|ship|sim|tools|demo|bench|package|cmake|tests|docs|\.ci)\/[A-Za-z0-9_.\/-]*$/)
            continue
        sub(/\/$/, "", name)
        if (!exists(root "/" name))
            fault("names " name ", which is not in the repository")
    }
}

function check_prose(line,    text, target) {
    text = line
    while (match(text, /\]\([^)]+\)/)) {
        target = substr(text, RSTART + 2, RLENGTH - 3)
        text = substr(text, RSTART + RLENGTH)
        check_link(target)
    }
    check_paths(line)
}

function trimmed(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

function hex_value(text,    i, value) {
    value = 0
    text = toupper(text)
    for (i = 1; i <= length(text); i++)
        value = value * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
    return value
}

# The block's lines run by a test that reads them from this document, each
# command under a "# label" line that the test's file names.
function check_run_by(mark,    test, file, source, i, label) {
    test = mark
    sub(/^run by /, "", test)
    sub(/ .*/, "", test)
    file = mark
    if (!match(file, /\([^)]+\)$/)) {
        fault("the mark \"" mark "\" names no file of its test: run by TEST (FILE)")
        return
    }
    file = substr(file, RSTART + 1, RLENGTH - 2)
    if (index(contents(root "/tests/CMakeLists.txt"), "NAME " test " ") == 0)
        fault("the block is run by " test ", which tests/CMakeLists.txt does not define")
    if (!exists(root "/" file)) {
        fault("the block is run by " file ", which is not in the repository")
        return
    }
    source = contents(root "/" file)
    if (index(source, doc_name) == 0)
        fault(file " does not read " doc_name ", whose block it is said to run")
    label = ""
    for (i = 1; i <= block_count; i++) {
        if (block[i] ~ /^# /) {
            label = substr(block[i], 3)
            if (index(source, "\"" label "\"") == 0)
                fault(file " runs no line labelled \"" label "\"")
        } else if (trimmed(block[i]) != "" && label == "") {
            fault("the command \"" block[i] "\" has no \"# label\" line above it for its test to find it by")
        } else {
            label = ""
        }
    }
}

# The lines of a source, each whole and trimmed, and each one-line string
# literal's text without its line end, as a program prints it.
function read_lines(path,    count, lines, i, line) {
    if (path in lines_read)
        return
    lines_read[path] = 1
    count = split(contents(path), lines, "\n")
    for (i = 1; i <= count; i++) {
        line = trimmed(lines[i])
        source_line[path, line] = 1
        if (line ~ /^".*"[;,)]*$/) {
            sub(/^"/, "", line)
            sub(/"[;,)]*$/, "", line)
            sub(/\\n$/, "", line)
            source_line[path, trimmed(line)] = 1
        }
    }
}

function check_lines_of(mark,    path, i, line) {
    path = mark
    sub(/^lines of /, "", path)
    if (!exists(root "/" path)) {
        fault("the block's lines come from " path ", which is not in the repository")
        return
    }
    read_lines(root "/" path)
    for (i = 1; i <= block_count; i++) {
        line = trimmed(block[i])
        if (line != "" && !((root "/" path, line) in source_line))
            fault("\"" line "\" is not a line of " path)
    }
}

function check_bytes_of(mark,    path, i, fields, count, listed, offset, j, command, actual) {
    path = mark
    sub(/^bytes of /, "", path)
    if (!exists(root "/" path)) {
        fault("the block lists the bytes of " path ", which is not in the repository")
        return
    }
    for (i = 1; i <= block_count; i++) {
        listed = block[i]
        sub(/[ \t]*\|.*$/, "", listed)
        count = split(listed, fields, " ")
        if (count < 2 || fields[1] !~ /^[0-9A-Fa-f]+$/) {
            fault("\"" block[i] "\" is not OFFSET BYTES | WHAT")
            continue
        }
        offset = hex_value(fields[1])
        listed = ""
        for (j = 2; j <= count; j++)
            listed = listed (j > 2 ? " " : "") toupper(fields[j])
        command = "od -An -tx1 -v -j " offset " -N " (count - 1) " " quoted(root "/" path)
        actual = ""
        while ((command | getline j) > 0)
            actual = actual " " j
        close(command)
        gsub(/[ \t]+/, " ", actual)
        actual = toupper(trimmed(actual))
        if (actual != listed)
            fault("at offset " fields[1] " " path " holds " actual ", not " listed)
    }
}

function check_make_targets(    i, fields, count, j, makefile, variable) {
    makefile = "\n" contents(root "/Makefile")
    for (i = 1; i <= block_count; i++) {
        count = split(block[i], fields, " ")
        if (count < 2 || fields[1] != "make") {
            fault("\"" block[i] "\" is not a make command")
            continue
        }
        if (index(makefile, "\n" fields[2] ":") == 0)
            fault("the Makefile has no target " fields[2])
        for (j = 3; j <= count; j++) {
            variable = fields[j]
            sub(/=.*/, "", variable)
            if (fields[j] !~ /=/ || index(makefile, variable) == 0)
                fault("the Makefile takes no " variable)
        }
    }
}

function end_block(    mark) {
    block_line = block_start
    mark = block_mark
    if (mark == "") {
        if (block_info != "text")
            fault("a " (block_info == "" ? "block with no language" : block_info " block") \
                  " with no mark above it: is it run, and by what? (text blocks need none)")
    } else if (mark ~ /^run by /) {
        check_run_by(mark)
    } else if (mark ~ /^lines of /) {
        check_lines_of(mark)
    } else if (mark ~ /^bytes of /) {
        check_bytes_of(mark)
    } else if (mark == "make targets") {
        check_make_targets()
    } else if (mark ~ /^not run: ./) {
        printf "%s:%d: %s\n", doc, block_start, mark
    } else {
        fault("the mark \"" mark "\" is none of: run by, lines of, bytes of, make targets, not run")
    }
    block_line = 0
}

BEGIN {
    doc_name = doc
    sub(/.*\//, "", doc_name)
    in_block = 0
    pending_mark = ""
    faults = 0
}

in_block {
    if ($0 ~ /^```/) {
        in_block = 0
        end_block()
    } else {
        block[++block_count] = $0
    }
    next
}

/^```/ {
    in_block = 1
    block_count = 0
    block_start = FNR
    block_info = substr($0, 4)
    block_mark = pending_mark
    pending_mark = ""
    next
}

{
    if (pending_mark != "")
        fault("the mark \"" pending_mark "\" stands above no code block")
    pending_mark = ""
    if (match($0, /^<!-- .* -->$/)) {
        pending_mark = substr($0, 6, length($0) - 9)
        next
    }
    check_prose($0)
}

END {
    if (in_block)
        fault("a code block is not closed")
    exit faults > 0
}
