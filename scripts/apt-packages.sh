# Sourced by the install scripts: install_missing PACKAGE... installs, as
# root and without recommends, those of the Debian packages not installed yet
# (so a second run asks apt nothing).
install_missing() {
  export DEBIAN_FRONTEND=noninteractive
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
