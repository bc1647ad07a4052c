#!/bin/bash
# A host that ends with a disk inserted and mounted through its FUSE driver
# leaves no loop device attached, and the machine's "/mnt" as it was.
set -u
build=${KIV_BUILD_DIR:?} src=${KIV_SOURCE_DIR:?}
work=$(mktemp -d /tmp/kivusbend.XXXXXX)
trap 'rm -rf "$work"' EXIT
img=$work/disk.img
"$src/platform/usbdisk/mkusbimage" "$img" 24M fat16:12M exfat:8M >/dev/null || exit 1
before=$(findmnt -R -n -o TARGET,SOURCE,FSTYPE /mnt)
"$src/scripts/kivhost" -- /bin/sh -c "
  '$build/platform/simctl/simctl' usb insert '$img' >/dev/null &&
  fusefat -o rw+ /dev/sda1 /mnt >/dev/null && mount -t exfat /dev/sda2 /mnt &&
  [ \$(findmnt -n -o SOURCE /mnt | tail -1) = /dev/sda2 ]" || { echo "FAIL: host could not mount the disk"; exit 1; }
# The loops detach once the host's processes are gone.
for i in $(seq 100); do
  [ -z "$(losetup -j "$img")" ] && break
  sleep 0.1
done
status=0
[ -z "$(losetup -j "$img")" ] || { echo "FAIL: loops left: $(losetup -j "$img")"; status=1; }
[ "$(findmnt -R -n -o TARGET,SOURCE,FSTYPE /mnt)" = "$before" ] || { echo "FAIL: the machine's /mnt changed"; status=1; }
[ $status = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
