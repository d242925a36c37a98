#!/usr/bin/env bash
# The metrics scraped by a real Prometheus server (on loopback, as an unprivileged user when
# run as root): promtool accepts them, and an alert on kvtview_channel_up == 0 fires after the
# simulator stops one station and resolves after it records again. Scrapes and rule
# evaluations every second, so the whole round takes well under a minute.
#
#   prometheus_test.sh SOURCE_DIR BUILD_DIR
SOURCE_DIR=$1 BUILD_DIR=$2
source "$SOURCE_DIR/tests/viewer/web/web_fixture.sh"
command -v prometheus >/dev/null && command -v promtool >/dev/null ||
  fail "prometheus is missing; run scripts/setup"

curl -sf "${url}metrics" > "$work/metrics.txt" || fail "no metrics"
promtool check metrics < "$work/metrics.txt" > "$work/promtool.log" 2>&1 ||
  fail "promtool check metrics: $(cat "$work/promtool.log")"

prom=$work/prometheus
mkdir -p "$prom/data"
cat > "$prom/rules.yml" <<YML
groups:
  - name: kvtview
    rules:
      - alert: StationLate
        expr: kvtview_channel_up{station="ARU"} == 0
        for: 0s
        labels:
          severity: page
        annotations:
          summary: "{{ \$labels.station }} {{ \$labels.channel }} is late"
YML
cat > "$prom/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $prom/rules.yml
scrape_configs:
  - job_name: kvtview
    static_configs:
      - targets: ["127.0.0.1:$port"]
YML
promtool check config "$prom/prometheus.yml" > "$work/promtool.log" 2>&1 ||
  fail "promtool check config: $(cat "$work/promtool.log")"
prom_port=$(free_port) || fail "no free port"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  id kvtdb >/dev/null 2>&1 || fail "the account kvtdb is missing; run scripts/setup"
  chown -R kvtdb "$prom"
  as_user=(runuser -u kvtdb --)
fi
(cd / && exec "${as_user[@]}" prometheus --config.file="$prom/prometheus.yml" \
  --storage.tsdb.path="$prom/data" --web.listen-address="127.0.0.1:$prom_port") \
  > "$work/prometheus.log" 2>&1 &
pids+=($!)
api="http://127.0.0.1:$prom_port/api/v1"

up_is() { curl -sf "$api/query?query=kvtview_channel_up%7Bstation%3D%22ARU%22%7D" |
  grep -q "\"value\":\[[0-9.]*,\"$1\"\]"; }
alert_firing() { curl -sf "$api/alerts" | grep -q '"alertname":"StationLate".*"state":"firing"'; }
no_alert() { curl -sf "$api/alerts" | grep -q '"alerts":\[\]'; }

wait_for 60 up_is 1 || fail "Prometheus never saw ARU up"
no_alert || fail "an alert before the station stopped"

echo ARU > "$hold"  # the station stops recording
wait_for 60 alert_firing || fail "the alert did not fire"
curl -sf "$api/alerts" | grep -q '"station":"ARU"' || fail "the alert does not name ARU"

rm -f "$hold"  # and records again: its missed data arrive
wait_for 60 no_alert || fail "the alert did not resolve"
up_is 1 || fail "ARU is not up again"
echo "web Prometheus test: passed (metrics valid, alert fired and resolved)"
