#!/bin/sh
# usage: no_iconv.sh NM FILE...
# Fails when a program or library among FILEs calls iconv. The programs convert code page 932
# with tables compiled into them; a statically linked program that called iconv would depend on
# converter modules loaded at run time, and where they cannot be loaded it would write "?" for
# every Japanese character and still succeed.
nm=$1
shift
if [ -z "$nm" ] || ! command -v "$nm" >/dev/null 2>&1; then
  echo "no_iconv: no nm to read the symbols with" >&2
  exit 77
fi
status=0
for file in "$@"; do
  # Static symbols, and the dynamic ones of a dynamically linked program.
  symbols=$({ "$nm" "$file"; "$nm" -D "$file"; } 2>/dev/null | awk 'NF >= 2 { print $NF }')
  if [ -z "$symbols" ]; then
    echo "no_iconv: $file has no symbols to inspect" >&2
    status=1
    continue
  fi
  found=$(printf '%s\n' "$symbols" | sed 's/@.*//' | grep -E '^(iconv|iconv_open)$' | sort -u)
  if [ -n "$found" ]; then
    echo "no_iconv: $file uses" $found >&2
    status=1
  fi
done
exit $status
