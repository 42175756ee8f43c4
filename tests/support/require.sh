# shellcheck shell=bash
# Sourced by the test scripts that need a tool or service from outside.
# Where one is missing the test is skipped (status 77), except where the
# services are meant to be there, in CI (CI=true) or with
# MX840_REQUIRE_SERVICES=1: a skip there would pass unseen, so it fails.

# Ends the test: it cannot run here, for the reason $*.
unavailable() {
  local required=
  if [ "${CI:-}" = true ]; then
    required=CI=true
  elif [ "${MX840_REQUIRE_SERVICES:-}" = 1 ]; then
    required=MX840_REQUIRE_SERVICES=1
  fi
  if [ -n "$required" ]; then
    echo "FAIL: $* (required with $required)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
