// The monitor files: what each video output's sink said of itself (its EDID,
// as text), for the management daemon (kivmsgd) to report. A program with
// that output writes its file whole; without a sink the text is
// MONITOR_NOT_ATTACHED.
#ifndef BASELIB_MONITORINFOFILE_H
#define BASELIB_MONITORINFOFILE_H

constexpr const char MONITOR_INFO_FILE[] = "/var/tmpfs/monitor_info"; // HDMI
constexpr const char MONITOR_INFO_VGA_FILE[] = "/var/tmpfs/monitor_info_vga";
constexpr const char MONITOR_INFO_DVI_FILE[] = "/var/tmpfs/monitor_info_dvi";
constexpr const char MONITOR_NOT_ATTACHED[] = " not attached\n";

#endif
