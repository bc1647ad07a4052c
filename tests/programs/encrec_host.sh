# Sourced by the encoder-recorder's script tests: what they do inside the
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

# wait_file FILE [tenths]: until FILE exists (default 60 s).
wait_file() {
  for _ in $(seq "${2:-600}"); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
