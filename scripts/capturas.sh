#!/usr/bin/env bash
# The pictures of the manual and the README (docs/*.png): the program's real windows on the demo
# data, offscreen with a real font, remade from scratch. "./scripts/capturas.sh [BUILD]".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

./scripts/deps.sh capturas
cmake --build "$build" --target rubro-capturas rubro-consulta > /dev/null

tmp=$(mktemp -d /tmp/rubro-capturas.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
docs=$(realpath docs)
base="$tmp/contabilidad.db"
sqlite3 "$base" < demo/contabilidad.sql > /dev/null
sqlite3 "$base" < demo/consultas.sql
# The same chart with an account whose code another one's new code would take (11001 -> 111).
cp "$base" "$tmp/con-colisiones.db"
sqlite3 "$tmp/con-colisiones.db" "INSERT INTO MA_CUENTAS (CODIGO, NOMBRE, NIVEL, IMPUTABLE) VALUES ('111', 'Cuenta cargada a mano', 3, 'SI');"
# A file that is no accounting database.
sqlite3 "$tmp/otra.db" "CREATE TABLE x(a);"

export QT_QPA_PLATFORM=offscreen RUBRO_CARPETA="$tmp/aplicacion"
mkdir -p "$RUBRO_CARPETA"
"$build/bin/rubro-capturas" "$docs" "$base" "$tmp/con-colisiones.db" "$tmp/otra.db"

# The lookups, as the README shows them: the articles coloured by stock, the families' tree.
P="@Server=(sqlite);@DbName=$base;@Usuario=admin;"
"$build/bin/rubro-consulta" --campo IDARTICULO --aceptar 4 --captura "$docs/consulta-lista.png" "$P" \
    'SELECT DESCRIPCION, IDARTICULO, Stock, PUNTOPEDIDO FROM STK_MA_ARTICULOS ORDER BY DESCRIPCION' > /dev/null
"$build/bin/rubro-consulta" --arbol --checks --campo IDFAMILIA --aceptar 9 --captura "$docs/consulta-arbol.png" "$P" \
    'SELECT IDFAMILIA, Descripcion FROM V_TA_FAMILIAS ORDER BY IDFAMILIA' > /dev/null
echo "Capturas en docs/."
