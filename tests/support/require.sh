# Sourced by the test scripts that need a tool or service from outside.
# Where one is missing the test is skipped (status 77), except where the
# services are meant to be there, in CI (CI=true) or with
# MX840_REQUIRE_SERVICES=1: a skip there would pass unseen, so it fails.

# Ends the test: it cannot run here, for the reason $*.
unavailable() {
  if [ "${CI:-}" = true ] || [ "${MX840_REQUIRE_SERVICES:-}" = 1 ]; then
    echo "FAIL: $* (required here: CI=${CI:-} MX840_REQUIRE_SERVICES=${MX840_REQUIRE_SERVICES:-})"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
