# shellcheck shell=bash
# Sourced by the download and update benchmarks with their arguments and `root` set: the
# Windows builds to time (the arguments, else both), the runs of each case and their helpers.
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$root/build/win32" "$root/build/win64")
# shellcheck disable=SC2034  # read by the benchmarks that source this
runs=${RUNS:-5}

median() { python3 -c 'import statistics, sys; print(statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
winpath() { echo "Z:${1//\//\\}"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The start of an nginx configuration, up to the servers of the "http" block the caller adds
# and closes: one worker, its pid file, error log and temporary folders under FOLDER.
nginx_conf_head() { # FOLDER
  cat <<CONF
worker_processes 1;
pid $1/nginx.pid;
error_log $1/error.log;
events { worker_connections 64; }
http {
  client_body_temp_path $1/body;
  proxy_temp_path $1/proxy;
  fastcgi_temp_path $1/fastcgi;
  uwsgi_temp_path $1/uwsgi;
  scgi_temp_path $1/scgi;
  sendfile on;
CONF
}
