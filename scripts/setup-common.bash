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

# fetch_debian_source NAME PACKAGE VERSION APT_DIR DEST: unpacks Debian's
# source package PACKAGE=VERSION into DEST/PACKAGE (replacing what is there),
# fetched through a private apt configuration in APT_DIR with deb-src
# entries for the archives that the machine's own sources name; the
# machine's configuration, lists and caches stay as they are. NAME starts
# the message. The .dsc and tarballs stay in DEST.
fetch_debian_source() {
  local name=$1 package=$2 version=$3 apt_dir=$4 dest=$5 f
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    # deb822 stanzas: keep those of type deb, turned into deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list"
  done
  shopt -u nullglob
  local apt_private=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"  # the files land in our own folder
  )
  echo "$name: fetching Debian's source of $package $version"
  apt-get "${apt_private[@]}" update -qq
  mkdir -p "$dest"
  rm -rf "${dest:?}/$package"
  (cd "$dest" && apt-get "${apt_private[@]}" source -qq --download-only "$package=$version")
  (cd "$dest" && dpkg-source --no-check -x ./"${package}_${version#*:}".dsc "$package" >/dev/null)
}

# The FFmpeg that velt decodes clips with: Debian's source of the version of
# its ffmpeg program, configured as LGPL with only the decoders, demuxers,
# parsers and protocol that velt reads camera-trap clips with. Debian's own
# libavcodec is a GPL build (it links x264, x265 and xvid).
ffmpeg_configure=(
  --enable-shared --disable-static --disable-programs --disable-doc
  --disable-everything --disable-network --disable-autodetect
  --enable-decoder=h264,hevc,mpeg4,mjpeg
  --enable-demuxer=mov,avi,matroska
  --enable-parser=h264,hevc,mpeg4video,mjpeg
  --enable-protocol=file
  --enable-swscale --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc
)

# ensure_ffmpeg NAME DEPS [CONFIGURE...]: unless DEPS/ffmpeg holds it
# already (its .version stamp: the source version and a digest of the
# options), builds FFmpeg from Debian's source of the version of the ffmpeg
# program (fetched into DEPS/src through DEPS/apt when not there) out of
# tree in DEPS/build-ffmpeg with $ffmpeg_configure and the extra options,
# and installs it into DEPS/ffmpeg with its licence, its options
# (.configure) and the stamp. Fails, showing the log's end, when configure
# does not report the LGPL or a step fails. NAME starts the messages. Sets
# ffmpeg_version.
ensure_ffmpeg() {
  local name=$1 deps=$2
  shift 2
  ffmpeg_version=$(dpkg-query -W -f='${source:Version}' ffmpeg)
  local stamp prefix=$deps/ffmpeg src=$deps/src/ffmpeg build=$deps/build-ffmpeg
  stamp="$ffmpeg_version $(echo "${ffmpeg_configure[*]} $*" | sha256sum | cut -c1-12)"
  if [[ -f $prefix/.version && -f $prefix/.configure && $(<"$prefix/.version") == "$stamp" ]]; then
    return 0
  fi
  if [[ ! -f $src/.version || $(<"$src/.version") != "$ffmpeg_version" ]]; then
    fetch_debian_source "$name" ffmpeg "$ffmpeg_version" "$deps/apt" "$deps/src"
    echo "$ffmpeg_version" >"$src/.version"
  fi
  echo "$name: building FFmpeg ($stamp) into $prefix"
  rm -rf "$build" "$prefix"
  mkdir -p "$build"
  (cd "$build" && "$src/configure" --prefix="$prefix" "${ffmpeg_configure[@]}" "$@") \
    >"$build.log" 2>&1 || { tail -30 "$build.log" >&2; return 1; }
  if ! grep -q '^License: LGPL version 2.1 or later' "$build.log"; then
    echo "$name: FFmpeg's configure did not report the LGPL" >&2
    return 1
  fi
  make -C "$build" -j "$(nproc)" install >>"$build.log" 2>&1 || { tail -30 "$build.log" >&2; return 1; }
  cp "$src/COPYING.LGPLv2.1" "$prefix/COPYING.LGPLv2.1"
  echo "${ffmpeg_configure[*]}${*:+ $*}" >"$prefix/.configure"  # for the licence notice
  echo "$stamp" >"$prefix/.version"
}

