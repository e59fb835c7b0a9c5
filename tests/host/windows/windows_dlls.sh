#!/bin/sh
# windows_dlls.sh OBJDUMP PROGRAM: fails when the program imports a DLL that is not Windows' own,
# which a user's machine may lack (the C++ or threads run-time, say): such a program does not
# start at all there.
objdump=$1
program=$2
dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "no DLL imports found in $program" >&2; exit 1; }
status=0
for dll in $dlls; do
  case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | advapi32.dll | msvcrt.dll | ntdll.dll | user32.dll) echo "Windows' own: $dll" ;;
    *) echo "not part of Windows: $dll" >&2; status=1 ;;
  esac
done
exit $status
