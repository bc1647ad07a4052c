// The encoder-recorder's input-port notices: one text datagram ("e_port_1"
// ...) to a local listener outside the system, UDP 127.0.0.1 port 1235.
#ifndef PELVAR_PORTEVENT_H
#define PELVAR_PORTEVENT_H

enum { PORT_EVENT_PORT = 1235 };

// Sends the text without a terminator from a socket bound to 127.0.0.1;
// when the socket cannot be opened or bound nothing is sent or logged.
void NotifyPortEvent(const char* i_pszText);

#endif
