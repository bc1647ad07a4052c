// Register tables of the receivers beyond the ones adv784x.h exports: the
// capture tables of each HDMI standard and the VGA mode tables.
#ifndef EXTDRV_ADV7844_ADV784X_TABLES_H
#define EXTDRV_ADV7844_ADV784X_TABLES_H

#include "extdrv_adv7844/adv784x.h"

// Declared without a length, so a user of these tables cannot take sizeof and depends on the
// closing row whose device byte is ADV784X_TABLE_END (0xFF). Keep new tables within the 254 rows
// that adv784x_write_bytes writes. The extern matters too: a const array at namespace scope is
// otherwise private to its source file, so the defining file needs these declarations in view.
extern const T_I2cReg adv784x_regs_info_hdmi_480p[];
extern const T_I2cReg adv784x_regs_info_hdmi_576p[];
extern const T_I2cReg adv784x_regs_info_hdmi_720p30[];
extern const T_I2cReg adv784x_regs_info_hdmi_720p50[];
extern const T_I2cReg adv784x_regs_info_hdmi_720p60[];
extern const T_I2cReg adv784x_regs_info_hdmi_1080i50[];
extern const T_I2cReg adv784x_regs_info_hdmi_1080i60[];
extern const T_I2cReg adv784x_regs_info_hdmi_1080p30[];
extern const T_I2cReg adv784x_regs_info_hdmi_1080p60[];
extern const T_I2cReg adv784x_regs_info_hdmi_1200p60[];
// Named differently, but with the same row type as the tables above, so one writing routine can
// take either group.
extern const T_I2cReg aAdv7844Hdmi640X480X60[];
extern const T_I2cReg aAdv7844Hdmi800X600X60[];
extern const T_I2cReg aAdv7844Hdmi1024X768X60[];
extern const T_I2cReg aAdv7844Hdmi1280X768X60[];
extern const T_I2cReg aAdv7844Hdmi1280X800X60[];
extern const T_I2cReg aAdv7844Hdmi1280X1024X60[];
extern const T_I2cReg aAdv7844Hdmi1360X768X60[];
extern const T_I2cReg aAdv7844Hdmi1366X768X60[];
extern const T_I2cReg aAdv7844Hdmi1400X1050X60[];
extern const T_I2cReg aAdv7844Hdmi1440X900X60[];
extern const T_I2cReg aAdv7844Hdmi1600X1200X60[];
extern const T_I2cReg aAdv7844Hdmi1680X1050X60[];

// Width and height alone do not pick a VGA table: 1920x1080 has three and 1366x768 two, and an
// edit to one does not reach the others.
extern const T_I2cReg adv784x_vga_640x480[];
extern const T_I2cReg adv784x_vga_800x600[];
extern const T_I2cReg adv784x_vga_1024x768[];
extern const T_I2cReg adv784x_vga_1280x720[];
extern const T_I2cReg adv784x_vga_1280x720_temp[];
extern const T_I2cReg adv784x_vga_1280x768[];
extern const T_I2cReg adv784x_vga_1280x800[];
extern const T_I2cReg adv784x_vga_1280x1024[];
extern const T_I2cReg adv784x_vga_1360x768[];
extern const T_I2cReg adv784x_vga_1366x768xred[];
extern const T_I2cReg adv784x_vga_1366x768[];
extern const T_I2cReg adv784x_vga_1400x1050[];
extern const T_I2cReg adv784x_vga_1440x900[];
extern const T_I2cReg adv784x_vga_1600x1200[];
extern const T_I2cReg adv784x_vga_1680x1050[];
extern const T_I2cReg adv784x_vga_1920x1080[];
extern const T_I2cReg adv784x_vga_1920x1080_dell[];
extern const T_I2cReg adv784x_vga_1920x1080_R[];
extern const T_I2cReg adv784x_vga_1920x1200_R[];
extern const T_I2cReg adv784x_vga_1920x1200[];

#endif
