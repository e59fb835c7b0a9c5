#!/bin/sh
# small_disk.sh mount|unmount DIRECTORY: a 64 KiB tmpfs for the full-disk test, which the
# Windows programs reach through wine's Z: drive. Mounting needs root; without it nothing is
# mounted and the test skips itself. Never fails, so that it never fails the tests that need it.
directory=$2
case $1 in
  mount)
    umount "$directory" 2>/dev/null
    mkdir -p "$directory" || exit 0
    if mount -t tmpfs -o size=64k,mode=0777 vigenere-small-disk "$directory" 2>/dev/null; then
      : > "$directory/.small-disk"
    fi
    ;;
  unmount)
    umount "$directory" 2>/dev/null
    rmdir "$directory" 2>/dev/null
    ;;
esac
exit 0
