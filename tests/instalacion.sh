#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and runs the installed program from there: its
# help, and a simulation on the demo database that ships with it. An installed program writes
# its side files under $XDG_DATA_HOME/rubro, never beside its executable.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/raiz" cmake --install "$build" --prefix /usr > "$tmp/install.log"
raiz="$tmp/raiz/usr"
for f in bin/rubro bin/rubro-sql bin/rubro-consulta share/man/man1/rubro-consulta.1.gz share/rubro/demo/consultas.sql share/applications/rubro.desktop share/icons/hicolor/scalable/apps/rubro.svg \
         share/man/man1/rubro.1.gz share/man/man1/rubro-sql.1.gz share/doc/rubro/copyright \
         share/rubro/demo/contabilidad.sql; do
    [ -e "$raiz/$f" ] || { echo "falta $f en la instalación"; exit 1; }
done

"$raiz/bin/rubro" --ayuda | grep -q -- '--simular'
sqlite3 "$tmp/demo.db" < "$raiz/share/rubro/demo/contabilidad.sql"
sqlite3 "$tmp/demo.db" < "$raiz/share/rubro/demo/consultas.sql"
unset RUBRO_CARPETA
export HOME="$tmp/casa" XDG_DATA_HOME="$tmp/casa/datos"
mkdir -p "$HOME"
(cd "$tmp" && "$raiz/bin/rubro" --simular '@Server=(sqlite);@DbName=demo.db;@Usuario=admin;' > "$tmp/salida.txt")
grep -q 'Simulación terminada' "$tmp/salida.txt"
[ -f "$XDG_DATA_HOME/rubro/consultas.vlm" ] || { echo "el catálogo no está en \$XDG_DATA_HOME/rubro"; exit 1; }
[ ! -e "$raiz/bin/consultas.vlm" ] || { echo "el programa instalado escribió junto a su ejecutable"; exit 1; }
"$raiz/bin/rubro-sql" oracle 'SELECT TOP 1 * FROM MA_CUENTAS' | grep -q ROWNUM
(cd "$tmp" && "$raiz/bin/rubro-consulta" --sentencia '@Server=(sqlite);@DbName=demo.db;@Usuario=admin;' VT_CLIENTES) |
    grep -q 'FROM VT_CLIENTES'
echo "Instalación correcta."
