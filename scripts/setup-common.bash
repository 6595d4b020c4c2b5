# The steps that scripts/setup.sh and scripts/setup-windows.sh share, for
# them to source: Debian packages installed when missing, and one file of
# ONNX Runtime's npm package put in place with a SHA-256 check.

# The ONNX Runtime release of both builds.
ORT_VERSION=1.22.0

# install_missing NAME WORD...: installs with apt-get every Debian package of
# the list that is not installed yet; NAME starts the message. A word
# COMMAND=PACKAGE names a command that a machine may have from elsewhere
# (Node.js and npm): PACKAGE is installed only when COMMAND is not on PATH.
install_missing() {
  local name=$1 word missing=()
  shift
  for word; do
    if [[ $word == *=* ]]; then
      command -v "${word%%=*}" >/dev/null || missing+=("${word#*=}")
    elif ! dpkg-query -W -f='${Status}' "$word" 2>/dev/null | grep -q '^install ok installed$'; then
      missing+=("$word")
    fi
  done
  if ((${#missing[@]})); then
    echo "$name: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# has_sha256 FILE SHA256: whether FILE is there with that SHA-256.
has_sha256() { [[ -f $1 ]] && echo "$2  $1" | sha256sum --check --status; }

# fetch_onnxruntime NAME WHAT MEMBER FILE SHA256: unless FILE is there with
# the SHA-256 given, puts the file MEMBER of the npm package
# onnxruntime-node@$ORT_VERSION at FILE, and fails (removing it again) when
# the file it fetched has another. NAME starts the messages, WHAT names the
# library in them. Runs in a subshell, which removes its download folder.
fetch_onnxruntime() (
  local name=$1 what=$2 member=$3 file=$4 sha=$5
  has_sha256 "$file" "$sha" && exit 0
  echo "$name: fetching $what (npm package onnxruntime-node, no install scripts)"
  local tmp
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # npm pack downloads the tarball only; nothing in the package runs.
  (cd "$tmp" && npm pack --silent "onnxruntime-node@$ORT_VERSION" >/dev/null)
  tar -xzf "$tmp/onnxruntime-node-$ORT_VERSION.tgz" -C "$tmp" "$member"
  mkdir -p "$(dirname "$file")"
  install -m 0644 "$tmp/$member" "$file.new"
  mv "$file.new" "$file"
  if ! has_sha256 "$file" "$sha"; then
    echo "$name: $file does not have the expected SHA-256" >&2
    rm -f "$file"
    exit 1
  fi
)
