// The serial-port modes of vesh, in plain C style on the process's single
// thread:
// - host: a TCP server on port 6752 that relays one serial port to any
//   number of clients, one client address one connection (the newest wins).
//   The writer token gives the serial port to one writing client at a time:
//   the first client to write while the token is free takes it, gets the
//   port's output alone and keeps it while it writes at least once within
//   the token time. A supervisor drops the connections of a client address
//   with a netlink client-drop message. Nothing blocks: each client has a
//   queue of the line's output (a client too slow for it is dropped, logged
//   on stderr), and the writer's bytes wait in a queue for the line while
//   the writer is not read any further.
// - client: connects to such a host and relays a local serial port to it,
//   reconnecting for ever.
// - test: echoes the serial port's input back to it.
#ifndef TOOLS_VESH_SERIALRELAY_H
#define TOOLS_VESH_SERIALRELAY_H

#include <sys/select.h>
#include <sys/types.h>

#include "baselib/ostypes.h"

enum {
    RELAY_PORT = 6752,
    RELAY_MAX_FD = 1024, // the descriptor set and client_list
    RELAY_BUF_SIZE = 2048,
    RELAY_NETLINK_BUF_SIZE = 1040,
    RELAY_BAD_HOST_ADDR = -4, // client mode without a usable -d address
};

extern SInt32 uart_fd;
extern SInt32 listener_fd;
// IPv4 address (network order in memory) of the client on each descriptor;
// 0 = no client.
extern UInt32 client_list[RELAY_MAX_FD];
extern fd_set master_fd;
extern SInt32 fdmax;
// The client holding the writer token, or listener_fd when it is free.
extern SInt32 token_store;

// Opens the device read-write, non-blocking, applies the line setting
// ("%d-%d%c%d"). The descriptor, or -1 (device), -2 (setting), -3 (line
// set-up).
SInt32 open_uart(const char* i_pszDevice, const char* i_pszSetting);
// Never returns: the exit status is 255 after a set-up failure, errno after
// a serial read error.
SInt32 run_host(const char* i_pszDevice, const char* i_pszSetting, SInt32 i_s32TokenTime);
// Returns only when the device cannot be opened (open_uart's result), the
// host address is missing or no IPv4 address (RELAY_BAD_HOST_ADDR), or the
// serial port fails (its errno).
SInt32 run_client(const char* i_pszDevice, const char* i_pszSetting, const char* i_pszHostAddr);
// Returns on the first error: open_uart's result or an errno (0 at end of
// stream).
SInt32 run_test(const char* i_pszDevice, const char* i_pszSetting);

void close_client(SInt32 i_s32Fd);
SInt32 set_blocking(SInt32 i_s32Fd);
SInt32 set_nonblocking(SInt32 i_s32Fd);
// Complete blocking transfers (client and test modes); 0, the failed call's
// result, or -1 for a short one. The descriptor's flags are restored on
// every path.
SInt32 send_all(SInt32 i_s32Sock, const void* i_pData, size_t i_uLen);
SInt32 write_all(SInt32 i_s32Fd, const void* i_pData, size_t i_uLen);
SInt32 set_reuseaddr(SInt32 i_s32Sock);
SInt32 set_sodebug(SInt32 i_s32Sock);
SInt32 set_keepalive(SInt32 i_s32Sock);
SInt32 open_listener();
// The connected, non-blocking socket, or a negative code (-2 time-out).
SInt32 connect_host(const char* i_pszHostAddr);
SInt32 relay_uart_socket(SInt32 i_s32Uart, SInt32 i_s32Sock);

#endif
