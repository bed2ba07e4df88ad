#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present it prints nothing and exits at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools qt6-multimedia-dev
  # Qt's own translations: its file, print and colour dialogs in Russian.
  qt6-translations-l10n
  # The report charts (Qt Charts, GPL-3; its CMake package needs Qt OpenGL's).
  qt6-charts-dev libqt6opengl6-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgl-dev
  zlib1g-dev libdeflate-dev libisal-dev libssl-dev nettle-dev libcurl4-openssl-dev libqrencode-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  xvfb xauth x11-apps imagemagick xdotool
  # The start benchmark's on-screen meter: input through XTest, the frames
  # read back through DAMAGE and MIT-SHM.
  libxtst-dev libxdamage-dev libxfixes-dev libxext-dev
  zbar-tools
  fonts-dejavu-core
  breeze-icon-theme qt6-image-formats-plugins
  # LibreOffice for office documents (its SDK builds the office module; no
  # recommends: no Java), its windows in Russian, and what the tests read its
  # files back with.
  libreoffice-core libreoffice-writer libreoffice-calc libreoffice-dev libreoffice-l10n-ru
  poppler-utils unzip
  # Scanning through SANE (its test backend plays the scanner in tests).
  libsane-dev libsane1
  # Test servers of the store workers: FTP (vsftpd; pyftpdlib for servers
  # that misbehave) and the Yandex.Disk stand-in (Python's own HTTPS server),
  # with certificates made by openssl.
  vsftpd python3 python3-pyftpdlib openssl
  # The SMTP test server of the e-mail tests.
  python3-aiosmtpd
  # Our HTTP store's command scripts, served by php-cli's built-in server.
  php-cli
  # The libFuzzer build of the fuzz targets (scripts/fuzz-build.sh, CI):
  # clang 14 and its libFuzzer and sanitizer runtimes.
  clang libclang-rt-14-dev
)

# One question to dpkg for all of them: a call per package costs seconds.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
