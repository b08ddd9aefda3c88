#!/usr/bin/env bash
# Installs, from Debian's packages, exactly what the build and the tests need and is missing.
set -euo pipefail
# libqt6sql6-sqlite is Qt's SQLite driver, for the benchmark that measures QSqlQuery beside the
# recordset; the program itself does not use Qt's SQL module.
# "./scripts/deps.sh paquete" also installs what building and checking the Debian package needs.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libsqlite3-dev sqlite3 libgtest-dev libgmock-dev
          unixodbc-dev unixodbc tdsodbc libsqliteodbc clang-format clang libclang-rt-14-dev
          postgresql odbc-postgresql libqt6sql6-sqlite python3 locales)
if [ "${1:-}" = "paquete" ]; then packages+=(dpkg-dev fakeroot lintian file); fi
# "./scripts/deps.sh capturas": a real font for the offscreen windows of make capturas.
if [ "${1:-}" = "capturas" ]; then packages+=(fonts-dejavu-core fontconfig); fi
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Instalando: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# make test runs the suite a second time under the users' Spanish locale (decimal comma): it is
# generated once, the Debian way (enabled in /etc/locale.gen, then locale-gen).
if ! locale -a 2>/dev/null | grep -qix 'es_ES\.utf-\?8'; then
    echo "Generando el locale es_ES.UTF-8"
    if grep -q '^# *es_ES\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        $sudo sed -i 's/^# *\(es_ES\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^es_ES\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'es_ES.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen
fi
