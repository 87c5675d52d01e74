#!/bin/sh
# Prints the URI of the first apt source of this machine that serves the
# bookworm suite itself, from one-line .list files or deb822 .sources stanzas.
{
    sed -n 's/^deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]*\)\{0,1\}//p' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '$2 == "bookworm" { print $1 }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
        function flush() { if (uri != "" && serves && deb) print uri; uri = ""; serves = 0; deb = 0 }
        /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") serves = 1 }
        /^[[:space:]]*$/ { flush() }
        END { flush() }'
} | head -n 1
