// The widget's datagrams: 226.3.0.1 port 5000.
#ifndef SRC_WIDGET_H
#define SRC_WIDGET_H

// In host byte order, first octet highest (0xE2 = 226, 0x03 = 3), so a socket address needs
// htonl().
const unsigned WIDGET_GROUP = 0xE2030001; // 226.3.0.1
const unsigned short WIDGET_PORT = 5000;
const char* const WIDGET_FILE = "/usr/local/etc/widget.xml";

class CWidget
{
public:
    int Turn();
};

#endif
