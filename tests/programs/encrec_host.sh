# shellcheck shell=bash
# Sourced by the appliance programs' script tests: what they do inside the
# appliance host. The two-host tests export these with `export -f`.

# encrec_log_conf LOG: encrec logs every line, message only, to LOG.
encrec_log_conf() {
  cat >/usr/local/etc/kivlog.conf <<CONF
log4cpp.rootCategory=DEBUG
log4cpp.category.CATEGORY=DEBUG, A1
log4cpp.appender.A1=FileAppender
log4cpp.appender.A1.fileName=$1
log4cpp.appender.A1.layout=PatternLayout
log4cpp.appender.A1.layout.ConversionPattern=%m%n
CONF
}

# listen_notices FILE: the port notices (127.0.0.1:1235) appended to FILE,
# one line each as they come; FILE.ready once the port is bound. Runs until
# killed.
listen_notices() {
  python3 -u -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 1235))
open(sys.argv[1] + ".ready", "w").close()
with open(sys.argv[1], "a", buffering=1) as f:
    while True:
        f.write(s.recv(64).decode() + "\n")
' "$1"
}

# event_relay FIFO REPLIES: sends each line of FIFO (backslash escapes
# decoded) as one datagram to the local port, all from one socket, and
# appends anything that comes back to REPLIES. Runs until killed.
event_relay() {
  python3 -u -c '
import codecs, os, select, socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
fifo = os.open(sys.argv[1], os.O_RDWR)
pending = b""
with open(sys.argv[2], "a", buffering=1) as replies:
    while True:
        ready, _, _ = select.select([fifo, s], [], [])
        if s in ready:
            replies.write(repr(s.recv(4096)) + "\n")
        if fifo in ready:
            pending += os.read(fifo, 4096)
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                s.sendto(codecs.decode(line.decode(), "unicode_escape").encode(), ("127.0.0.1", 1234))
' "$1" "$2"
}

# stats: the reply to a query of UDP 10004, one line per item.
stats() {
  python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(3)
s.sendto(b"?", ("127.0.0.1", 10004))
try:
    print(s.recv(4096).rstrip(b"\0").decode().replace("\r", ""), end="")
except OSError:
    pass'
}

# ask TEXT: the reply of the local port (127.0.0.1:1234) to TEXT.
ask() {
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(60)
s.sendto(sys.argv[1].encode(), ("127.0.0.1", 1234))
print(s.recv(256).decode())' "$1"
}
