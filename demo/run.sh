#!/usr/bin/env bash
# Recreates the demo database and runs the migration on it: first a simulation, then for real.
# Also leaves demo/contabilidad-nueva.db, the same database unmigrated, to try the window on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
base=demo/contabilidad.db
nueva=demo/contabilidad-nueva.db
conexion='@Server=(sqlite);@DbName=demo/contabilidad.db;@Usuario=admin;'
muestra="SELECT printf('%-10s %s', CODIGO, NOMBRE) FROM MA_CUENTAS WHERE ID IN (1, 2, 3, 4, 7, 27, 28, 500, 506) ORDER BY ID;"

rm -f "$base" "$nueva"
# Journals of earlier demo databases describe files that are gone: the repeat guard must not see them.
{ grep -lxsF -e "base	$(realpath demo)/contabilidad.db" -e "base	$(realpath demo)/contabilidad-nueva.db" \
    "${RUBRO_CARPETA:-$build/bin}"/migraciones/*.diario || true; } | xargs -r rm -f
sqlite3 "$base" < demo/contabilidad.sql
sqlite3 "$base" < demo/consultas.sql
cp "$base" "$nueva"
echo "Base de demostración: $base ($(sqlite3 "$base" 'SELECT COUNT(*) FROM MA_CUENTAS;') cuentas)"
echo
echo "Algunos códigos antes:"
sqlite3 "$base" "$muestra"
echo
echo "== Simulación (no guarda nada): los primeros cambios y el resumen"
"$build/bin/rubro" --simular "$conexion" > /tmp/rubro-simulacion.$$ 
head -n 5 /tmp/rubro-simulacion.$$
echo "..."
# The other places that keep the old codes: the demo's journal lines and a setting.
grep '^REFERENCIA' /tmp/rubro-simulacion.$$ || true
tail -n 2 /tmp/rubro-simulacion.$$
rm -f /tmp/rubro-simulacion.$$
echo
echo "== Ejecución"
"$build/bin/rubro" --ejecutar "$conexion"
echo
echo "Los mismos códigos después:"
sqlite3 "$base" "$muestra"
echo
echo "Para abrir la ventana sobre una base sin migrar ($nueva, nueva en cada make demo):"
echo "  $build/bin/rubro '@Server=(sqlite);@DbName=$nueva;@Usuario=admin;'"
