#!/usr/bin/env bash
# The migration tried the hard way: real "rubro --ejecutar" processes on real SQLite files, each
# trial with a database and an application folder (RUBRO_CARPETA) of its own in a temporary folder.
#   - kill -9 at random moments of the run: the file is sound, the codes are all old or all new,
#     the journal is confirmed exactly when they are new, and a second run does the right thing;
#   - the same with --referencias: a lines table and a setting chosen, which follow the codes
#     (all old or all new with them), and an undo after new codes gives both back;
#   - a full disk (the database's max_page_count; a small tmpfs for the database and for the
#     journals when root may mount one): nothing changes, a clear message, exit 1;
#   - another process holding the write lock for less and for more than the time-out;
#   - two runs started together: exactly one migrates;
#   - a reader during the run sees only old codes until the commit, then only new ones.
# One summary line per kind of trial; exit 1 when any trial fails.
#
#   fiabilidad.sh [--corta] BUILD
#     --corta   3 kill trials on 20,000 accounts and one of each other kind, without the wait of
#               more than the time-out (the command time-out is a fixed 360 s)
#   FIABILIDAD_CUENTAS, FIABILIDAD_MUERTES, FIABILIDAD_MUERTES_REF, FIABILIDAD_SEMILLA
#             size, kill trials (without and with --referencias), random seed
set -uo pipefail

corta=0
if [ "${1:-}" = --corta ]; then
    corta=1
    shift
fi
[ $# -eq 1 ] || {
    echo "uso: $0 [--corta] CARPETA_DE_COMPILACION" >&2
    exit 2
}
build=$(cd "$1" && pwd)
rubro=$build/bin/rubro
limite=$build/tests/limite_paginas.so
for f in "$rubro" "$limite"; do
    [ -e "$f" ] || {
        echo "falta $f: compile primero (cmake --build $1)" >&2
        exit 2
    }
done

if [ $corta = 1 ]; then
    cuentas=${FIABILIDAD_CUENTAS:-20000} muertes=${FIABILIDAD_MUERTES:-3} pares=1 lectores=1 retencion=2
    muertes_ref=${FIABILIDAD_MUERTES_REF:-2}
else
    cuentas=${FIABILIDAD_CUENTAS:-200000} muertes=${FIABILIDAD_MUERTES:-20} pares=5 lectores=3 retencion=5
    muertes_ref=${FIABILIDAD_MUERTES_REF:-8}
fi
semilla=${FIABILIDAD_SEMILLA:-$(date +%s)}
# The run's own command time-out (IniciarSistema), which also bounds its wait for a lock.
tiempo_de_espera=360

tmp=$(mktemp -d)
montajes=()
terminar() {
    # Only when the suite stops early: the run that waits out the time-out, and the lock holders.
    [ ! -e "$tmp/pid-larga" ] || kill "$(cat "$tmp/pid-larga")" 2> /dev/null
    touch "$tmp"/soltar-corta "$tmp"/soltar-larga
    wait
    for m in "${montajes[@]}"; do umount "$m" 2>/dev/null; done
    rm -rf "$tmp"
}
trap terminar EXIT
fallos=0
inicio_total=$(date +%s.%N)

# The trials run under the user's locale too (make test runs the suite under es_ES.UTF-8): the
# harness's own arithmetic reads and writes numbers with a point whatever it is.
awk() { LC_ALL=C command awk "$@"; }
ahora() { date +%s.%N; }
transcurrido() { awk -v a="$1" -v b="$(ahora)" 'BEGIN { printf "%.1f", b - a }'; }

# ---- the database ------------------------------------------------------------------------------

# A chart of accounts of $2 rows: most codes lose two characters through the row-by-row path; one
# in a hundred takes the code another account still holds (written by statement after it); codes
# of four characters or less stay.
crear() {
    sqlite3 "$1" <<SQL
CREATE TABLE MA_CUENTAS (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE,
                         NOMBRE VARCHAR(60) COLLATE NOCASE, NIVEL INTEGER);
CREATE TABLE ta_usuarios (nombre VARCHAR(30) COLLATE NOCASE, UNegocio VARCHAR(4), Administrador INTEGER);
INSERT INTO ta_usuarios VALUES ('admin', '1', 1);
CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(60) COLLATE NOCASE, VALOR VARCHAR(255), VALORAUX VARCHAR(255));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
INSERT INTO MA_CUENTAS (ID, CODIGO, NOMBRE, NIVEL)
SELECT i, CASE WHEN i % 100 = 1 THEN printf('Q%08d', i / 100)
               WHEN i % 100 = 2 THEN printf('Q0XX%07d', i / 100)
               WHEN i % 10 = 0 AND i < 10000 THEN printf('%d', i)
               ELSE printf('%02d00%07d', i % 100, i) END,
       'Cuenta ' || i, i % 4
FROM n;
SQL
}

# The expected codes, computed apart from the program: every code of five or more characters
# without its third and fourth.
esperar() {
    sqlite3 "$2" <<SQL
ATTACH '$1' AS o;
CREATE TABLE CODIGOS (ID INTEGER PRIMARY KEY, ANTERIOR TEXT, NUEVO TEXT);
INSERT INTO CODIGOS SELECT ID, CODIGO,
    CASE WHEN length(CODIGO) >= 5 THEN substr(CODIGO, 1, 2) || substr(CODIGO, 5) ELSE CODIGO END
FROM o.MA_CUENTAS;
SQL
}

# Which codes a file holds: "viejos", "nuevos" or "parcial (...)".
estado() {
    local r
    r=$(sqlite3 -separator ' ' "$1" "ATTACH '$esperado' AS e;
        SELECT (SELECT count(*) FROM MA_CUENTAS), count(*),
               total(m.CODIGO IS x.ANTERIOR COLLATE BINARY), total(m.CODIGO IS x.NUEVO COLLATE BINARY)
        FROM e.CODIGOS x LEFT JOIN MA_CUENTAS m ON m.ID = x.ID;" 2>&1)
    set -- $r
    if [ $# -ne 4 ] || [ "$1" != "$2" ]; then
        echo "parcial (filas: $r)"
    elif [ "${3%.0}" = "$2" ]; then
        echo viejos
    elif [ "${4%.0}" = "$2" ]; then
        echo nuevos
    else
        echo "parcial (${3%.0} viejos, ${4%.0} nuevos de $2)"
    fi
}

integridad() { sqlite3 "$1" 'PRAGMA integrity_check;' 2>&1 | tr '\n' ' ' | sed 's/ $//'; }

# The journals of an application folder: how many, how many closed, how many confirmed.
diarios() {
    local d=$1/migraciones total=0 cerrados=0 confirmados=0 f
    for f in "$d"/*.diario; do
        [ -e "$f" ] || continue
        total=$((total + 1))
        grep -q $'^fin\t' "$f" && cerrados=$((cerrados + 1))
        grep -q $'^confirmado\t' "$f" && confirmados=$((confirmados + 1))
    done
    echo "$total $cerrados $confirmados"
}
confirmados() {
    local d
    d=$(diarios "$1")
    echo "${d##* }"
}

parametros() { echo "@Server=(sqlite);@DbName=$1;@Usuario=admin;"; }

# rubro --ejecutar on a database with an application folder; standard output and error to
# $3.out and $3.err. Without any display: batch mode needs none.
ejecutar() {
    local db=$1 carpeta=$2 salida=$3
    shift 3
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM RUBRO_CARPETA="$carpeta" \
        "$@" "$rubro" --ejecutar "$(parametros "$db")" > "$salida.out" 2> "$salida.err"
}

# A trial's folder: a copy of the database and an empty application folder.
preparar() {
    rm -rf "$1"
    mkdir -p "$1/carpeta"
    cp "$original" "$1/c.db"
}

fallo() {
    echo "  FALLO $*"
    fallos=$((fallos + 1))
    return 1
}

# Holds the write lock of $1 (BEGIN IMMEDIATE in another sqlite3 process) until the file
# $2 exists; returns once the lock is held.
retener() {
    local db=$1 soltar=$2 n
    {
        echo 'BEGIN IMMEDIATE;'
        while [ ! -e "$soltar" ]; do sleep 0.05; done
        echo 'COMMIT;'
    } | sqlite3 "$db" &
    for n in $(seq 100); do
        sqlite3 "$db" 'BEGIN IMMEDIATE; ROLLBACK;' > /dev/null 2>&1 || return 0
        sleep 0.05
    done
    echo "  no se pudo tomar el bloqueo de $db" >&2
    return 1
}

# ---- the reference run -------------------------------------------------------------------------

echo "Fiabilidad: $cuentas cuentas, semilla $semilla, $rubro"
original=$tmp/original.db
esperado=$tmp/esperado.db
crear "$original" "$cuentas"
esperar "$original" "$esperado"

# Times a whole run (the kill moments fall within it) and finds the pages it needs.
preparar "$tmp/referencia"
t0=$(ahora)
ejecutar "$tmp/referencia/c.db" "$tmp/referencia/carpeta" "$tmp/referencia/r"
st=$?
duracion=$(transcurrido "$t0")
if [ $st -ne 0 ] || [ "$(estado "$tmp/referencia/c.db")" != nuevos ] || [ "$(confirmados "$tmp/referencia/carpeta")" != 1 ]; then
    echo "La ejecución de referencia falló (estado $st): $(cat "$tmp/referencia/r.err")"
    exit 1
fi
echo "Ejecución de referencia: ${duracion} s"

# ---- more than the time-out, in the background (it waits 360 s) ---------------------------------

prueba_espera_larga() {
    local d=$tmp/espera-larga t st
    preparar "$d"
    retener "$d/c.db" "$tmp/soltar-larga" || return 1
    t=$(ahora)
    ejecutar "$d/c.db" "$d/carpeta" "$d/r" &
    echo $! > "$tmp/pid-larga"
    wait $!
    st=$?
    t=$(transcurrido "$t")
    touch "$tmp/soltar-larga"
    wait
    local e
    e=$(estado "$d/c.db")
    if [ $st -ne 1 ] || [ "$e" != viejos ] || ! grep -q 'bloqueada por otro proceso' "$d/r.err" ||
        ! grep -q 'No se modificó ninguna cuenta' "$d/r.err" || [ "$(diarios "$d/carpeta")" != "0 0 0" ]; then
        echo "FALLO más que el tiempo de espera: estado $st tras $t s, códigos $e, diarios $(diarios "$d/carpeta"): $(cat "$d/r.err")"
        return 1
    fi
    echo "más que el tiempo de espera: esperó $t s y terminó con estado 1, sin cambios: $(head -1 "$d/r.err")"
}
if [ $corta = 0 ]; then
    prueba_espera_larga > "$tmp/espera-larga.txt" 2>&1 &
    espera_larga=$!
fi

# ---- kill -9 at random moments -----------------------------------------------------------------

t_tipo=$(ahora)
declare -A desenlaces=()
momentos=$(awk -v s="$semilla" -v n="$muertes" -v d="$duracion" 'BEGIN { srand(s); for (i = 0; i < n; i++) printf "%.3f\n", rand() * d }')
parciales=0
fallos_antes=$fallos
i=0
for momento in $momentos; do
    i=$((i + 1))
    d=$tmp/muerte-$i
    preparar "$d"
    (RUBRO_CARPETA=$d/carpeta exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$rubro" --ejecutar "$(parametros "$d/c.db")" > "$d/r.out" 2> "$d/r.err") &
    pid=$!
    sleep "$momento"
    kill -9 $pid 2> /dev/null
    wait $pid 2> /dev/null
    st=$?
    que="muerte $i a los $momento s"
    # The first to open the file after the kill rolls back what the killed run left.
    integ=$(integridad "$d/c.db")
    [ "$integ" = ok ] || fallo "$que: integrity_check: $integ"
    e=$(estado "$d/c.db")
    read -r total cerrados conf <<< "$(diarios "$d/carpeta")"
    case $e in
    viejos)
        [ "$conf" = 0 ] || fallo "$que: códigos viejos con un diario confirmado"
        if [ "$total" = 0 ]; then desenlace="viejos, sin diario"
        elif [ "$cerrados" = 0 ]; then desenlace="viejos, diario a medias"
        else desenlace="viejos, diario sin confirmar"; fi
        ;;
    nuevos)
        # Killed between the commit and the confirmed mark: the journal is closed, and the next
        # run finds its codes in the table and confirms it before the repeat guard looks.
        if [ "$conf" = 1 ]; then
            if [ $st -eq 137 ]; then desenlace="nuevos, confirmado"; else desenlace="terminó antes"; fi
        elif [ "$total $cerrados" = "1 1" ]; then
            desenlace="nuevos, diario cerrado sin confirmar"
        else
            fallo "$que: códigos nuevos con $total diarios, $cerrados cerrados, $conf confirmados"
            desenlace="nuevos sin diario"
        fi
        ;;
    *)
        parciales=$((parciales + 1))
        fallo "$que: $e"
        desenlace=parcial
        ;;
    esac
    desenlaces[$desenlace]=$((${desenlaces[$desenlace]:-0} + 1))

    # A second run: it migrates after old codes and is refused after new ones.
    ejecutar "$d/c.db" "$d/carpeta" "$d/s"
    st2=$?
    e2=$(estado "$d/c.db")
    if [ "$e" = viejos ]; then
        [ $st2 -eq 0 ] && [ "$e2" = nuevos ] && [ "$(confirmados "$d/carpeta")" = 1 ] ||
            fallo "$que: la segunda ejecución tras códigos viejos: estado $st2, códigos $e2, $(cat "$d/s.err")"
    elif [ "$e" = nuevos ]; then
        [ $st2 -eq 1 ] && [ "$e2" = nuevos ] && grep -q 'ya fue migrada' "$d/s.err" &&
            [ "$(confirmados "$d/carpeta")" = 1 ] ||
            fallo "$que: la segunda ejecución tras códigos nuevos: estado $st2, códigos $e2, $(cat "$d/s.err")"
    fi
    rm -rf "$d"
done
resumen=""
for k in "${!desenlaces[@]}"; do resumen+="${resumen:+, }$k: ${desenlaces[$k]}"; done
echo "kill -9: $muertes pruebas, $((fallos - fallos_antes)) fallos, $parciales estados parciales ($resumen) en $(transcurrido "$t_tipo") s"

# ---- kill -9 during a run with references --------------------------------------------------------

# A lines table whose CUENTA holds every account's code (one in seven padded with a blank; one
# in eleven a text that is no code) and a setting, both chosen. Expected: each line's old value, and
# its new one where the trimmed value is a code that changes.
t_tipo=$(ahora)
fallos_antes=$fallos
con_referencias=$tmp/con-referencias.db
cp "$original" "$con_referencias"
sqlite3 "$con_referencias" "CREATE TABLE LINEAS (ID INTEGER PRIMARY KEY, CUENTA VARCHAR(20), IMPORTE NUMERIC);
    INSERT INTO LINEAS SELECT ID, CASE WHEN ID % 11 = 0 THEN 'X' || ID WHEN ID % 7 = 0 THEN ' ' || CODIGO
                                       ELSE CODIGO END, ID FROM MA_CUENTAS;
    INSERT INTO TA_CONFIGURACION VALUES ('CuentaCtroDist', (SELECT CODIGO FROM MA_CUENTAS WHERE ID = 3), '');"
sqlite3 "$esperado" "ATTACH '$con_referencias' AS o;
    CREATE TABLE LINEAS_ESP (ID INTEGER PRIMARY KEY, ANTERIOR TEXT, NUEVO TEXT);
    INSERT INTO LINEAS_ESP SELECT ID, CUENTA, CASE WHEN CUENTA NOT LIKE 'X%' AND length(trim(CUENTA)) >= 5
        THEN substr(trim(CUENTA), 1, 2) || substr(trim(CUENTA), 5) ELSE CUENTA END FROM o.LINEAS;
    INSERT INTO LINEAS_ESP SELECT -1, VALOR, substr(VALOR, 1, 2) || substr(VALOR, 5) FROM o.TA_CONFIGURACION
        WHERE CLAVE = 'CuentaCtroDist';"
# Which values the lines and the setting hold: "viejos", "nuevos" or "parcial (...)".
estado_lineas() {
    local r
    r=$(sqlite3 -separator ' ' "$1" "ATTACH '$esperado' AS e;
        SELECT count(*), total(l.CUENTA IS x.ANTERIOR COLLATE BINARY), total(l.CUENTA IS x.NUEVO COLLATE BINARY)
        FROM e.LINEAS_ESP x LEFT JOIN (SELECT ID, CUENTA FROM LINEAS UNION ALL
                                       SELECT -1, VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'CuentaCtroDist') l
             ON l.ID = x.ID;" 2>&1)
    set -- $r
    if [ $# -ne 3 ]; then echo "parcial ($r)"
    elif [ "${2%.0}" = "$1" ]; then echo viejos
    elif [ "${3%.0}" = "$1" ]; then echo nuevos
    else echo "parcial (${2%.0} viejos, ${3%.0} nuevos de $1)"; fi
}
elegidas="LINEAS.CUENTA,TA_CONFIGURACION:CuentaCtroDist"
ejecutar_ref() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM RUBRO_CARPETA="$2" \
        "$rubro" --ejecutar --referencias "$elegidas" "$(parametros "$1")" > "$3.out" 2> "$3.err"
}
d=$tmp/referencias-ref
rm -rf "$d"; mkdir -p "$d/carpeta"; cp "$con_referencias" "$d/c.db"
t0=$(ahora)
ejecutar_ref "$d/c.db" "$d/carpeta" "$d/r"
st=$?
duracion_ref=$(transcurrido "$t0")
[ $st -eq 0 ] && [ "$(estado "$d/c.db")" = nuevos ] && [ "$(estado_lineas "$d/c.db")" = nuevos ] ||
    fallo "con referencias, la ejecución de referencia: estado $st, $(estado_lineas "$d/c.db"): $(cat "$d/r.err")"
# Undone from its journal: accounts, lines and setting all old again.
deshacer_ref() {
    local diario
    diario=$(ls "$1"/carpeta/migraciones/*.diario 2> /dev/null | head -1)
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM RUBRO_CARPETA="$1/carpeta" \
        "$rubro" --deshacer "$diario" "$(parametros "$1/c.db")" > "$1/u.out" 2> "$1/u.err"
    [ "$(estado "$1/c.db")" = viejos ] && [ "$(estado_lineas "$1/c.db")" = viejos ] &&
        [ "$(integridad "$1/c.db")" = ok ]
}
deshacer_ref "$d" || fallo "con referencias, deshacer la ejecución de referencia: $(estado_lineas "$d/c.db"): $(cat "$d/u.err")"
declare -A desenlaces_ref=()
momentos=$(awk -v s="$semilla" -v n="$muertes_ref" -v d="$duracion_ref" 'BEGIN { srand(s + 1); for (i = 0; i < n; i++) printf "%.3f\n", rand() * d }')
i=0
for momento in $momentos; do
    i=$((i + 1))
    d=$tmp/muerte-ref-$i
    rm -rf "$d"; mkdir -p "$d/carpeta"; cp "$con_referencias" "$d/c.db"
    (RUBRO_CARPETA=$d/carpeta exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$rubro" --ejecutar --referencias "$elegidas" "$(parametros "$d/c.db")" > "$d/r.out" 2> "$d/r.err") &
    pid=$!
    sleep "$momento"
    kill -9 $pid 2> /dev/null
    wait $pid 2> /dev/null
    que="con referencias, muerte $i a los $momento s"
    integ=$(integridad "$d/c.db")
    [ "$integ" = ok ] || fallo "$que: integrity_check: $integ"
    e=$(estado "$d/c.db")
    el=$(estado_lineas "$d/c.db")
    [ "$e" = "$el" ] || fallo "$que: cuentas $e, líneas $el"
    desenlaces_ref[$e]=$((${desenlaces_ref[$e]:-0} + 1))
    if [ "$e" = viejos ]; then
        # A run after it migrates both.
        ejecutar_ref "$d/c.db" "$d/carpeta" "$d/s"
        [ "$(estado "$d/c.db")" = nuevos ] && [ "$(estado_lineas "$d/c.db")" = nuevos ] ||
            fallo "$que: la segunda ejecución: $(estado_lineas "$d/c.db"), $(cat "$d/s.err")"
    elif [ "$e" = nuevos ]; then
        # Undone from its journal (confirmed by the undo when the kill came before the mark).
        deshacer_ref "$d" ||
            fallo "$que: deshacer: $(estado "$d/c.db"), líneas $(estado_lineas "$d/c.db"): $(cat "$d/u.err")"
    fi
    rm -rf "$d"
done
resumen=""
for k in "${!desenlaces_ref[@]}"; do resumen+="${resumen:+, }$k: ${desenlaces_ref[$k]}"; done
echo "kill -9 con --referencias: $muertes_ref pruebas, $((fallos - fallos_antes)) fallos ($resumen; ejecución de referencia ${duracion_ref} s) en $(transcurrido "$t_tipo") s"

# ---- a full disk -------------------------------------------------------------------------------

# After a run on a full disk: exit 1, a clear message, the codes as they were, no confirmed
# journal; then, with room again, a run migrates.
comprobar_lleno() {
    local que=$1 d=$2 st=$3 mensaje=$4 e
    e=$(estado "$d/c.db")
    [ $st -eq 1 ] || fallo "$que: estado $st: $(cat "$d/r.err")" || return
    [ "$e" = viejos ] || fallo "$que: códigos $e" || return
    [ "$(integridad "$d/c.db")" = ok ] || fallo "$que: integrity_check" || return
    grep -q 'No se modificó ninguna cuenta' "$d/r.err" && grep -qi -- "$mensaje" "$d/r.err" ||
        fallo "$que: el mensaje no dice lo que pasó: $(cat "$d/r.err")" || return
    [ "$(confirmados "$d/carpeta")" = 0 ] || fallo "$que: un diario confirmado" || return
    echo "$que: $(head -1 "$d/r.err")"
}

t_tipo=$(ahora)
fallos_antes=$fallos
# Shortening codes never needs a page more: the database that cannot grow is one with an audit
# trail, whose trigger records every change of code. Its reference run gives the pages needed.
preparar "$tmp/auditada"
sqlite3 "$tmp/auditada/c.db" "CREATE TABLE AUDITORIA (ID INTEGER, ANTERIOR TEXT, NUEVO TEXT, FECHA TEXT);
    CREATE TRIGGER auditoria AFTER UPDATE OF CODIGO ON MA_CUENTAS
    BEGIN INSERT INTO AUDITORIA VALUES (old.ID, old.CODIGO, new.CODIGO, datetime('now')); END;"
d=$tmp/lleno-paginas
mkdir -p "$d/carpeta"
cp "$tmp/auditada/c.db" "$d/c.db"
ejecutar "$tmp/auditada/c.db" "$tmp/auditada/carpeta" "$tmp/auditada/r"
necesarias=$(sqlite3 "$tmp/auditada/c.db" 'PRAGMA page_count;')
ejecutar "$d/c.db" "$d/carpeta" "$d/r" env LD_PRELOAD="$limite" RUBRO_PRUEBA_MAX_PAGINAS=$((necesarias - 1)) \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
if comprobar_lleno "  max_page_count $((necesarias - 1)) de $necesarias" "$d" $? 'No queda espacio'; then
    auditadas=$(sqlite3 "$d/c.db" 'SELECT count(*) FROM AUDITORIA;')
    [ "$auditadas" = 0 ] || fallo "max_page_count: $auditadas filas en la auditoría"
    ejecutar "$d/c.db" "$d/carpeta" "$d/s" && [ "$(estado "$d/c.db")" = nuevos ] ||
        fallo "max_page_count: con espacio otra vez no migra: $(cat "$d/s.err")"
fi
llenos=1

# A tmpfs with little room left: for the database (its rollback journal does not fit) and for the
# application folder (the journal of the run does not fit).
montar() {
    local m=$1 tamano=$2
    mkdir -p "$m"
    # 0700: a folder others may write in is refused before anything is tried.
    mount -t tmpfs -o size="$tamano",mode=0700 tmpfs "$m" 2> /dev/null || return 1
    montajes+=("$m")
    return 0
}
llenar() {
    local m=$1 libre=$2 disponible
    disponible=$(df --output=avail -B1 "$m" | tail -1)
    [ "$disponible" -gt "$libre" ] && fallocate -l $((disponible - libre)) "$m/relleno"
}
nota_tmpfs=""
if [ "$(id -u)" != 0 ]; then
    nota_tmpfs="tmpfs omitido: hace falta ser root para montarlo"
elif ! montar "$tmp/montaje-prueba" 1m; then
    nota_tmpfs="tmpfs omitido: mount -t tmpfs no se permite aquí"
else
    umount "$tmp/montaje-prueba"
    tamano_base=$(stat -c %s "$original")
    d=$tmp/lleno-base
    preparar "$d"
    m=$tmp/montaje-base
    montar "$m" $((tamano_base + 16 * 1024 * 1024))
    cp "$d/c.db" "$m/c.db"
    llenar "$m" $((tamano_base / 4))
    ejecutar "$m/c.db" "$d/carpeta" "$d/r"
    st=$?
    cp "$m/c.db" "$d/c.db"
    [ ! -e "$m/c.db-journal" ] || cp "$m/c.db-journal" "$d/c.db-journal"
    comprobar_lleno "  tmpfs lleno, la base" "$d" $st 'No queda espacio'
    llenos=$((llenos + 1))

    tamano_diario=$(stat -c %s "$tmp"/referencia/carpeta/migraciones/*.diario)
    d=$tmp/lleno-diario
    preparar "$d"
    m=$tmp/montaje-carpeta
    montar "$m" $((tamano_diario + 16 * 1024 * 1024))
    llenar "$m" $((64 * 1024))
    [ "$tamano_diario" -gt $((128 * 1024)) ] || fallo "tmpfs: el diario ($tamano_diario bytes) cabe en el espacio libre"
    ejecutar "$d/c.db" "$m" "$d/r"
    st=$?
    # A journal that could not be finished is of no use and is not left behind.
    ! compgen -G "$m/migraciones/*.diario" > /dev/null || fallo "tmpfs: quedó un diario a medias"
    mkdir -p "$d/carpeta/migraciones"
    cp "$m"/migraciones/*.diario "$d/carpeta/migraciones/" 2> /dev/null
    comprobar_lleno "  tmpfs lleno, la carpeta de la aplicación" "$d" $st 'diario'
    llenos=$((llenos + 1))
fi
echo "disco lleno: $llenos pruebas, $((fallos - fallos_antes)) fallos en $(transcurrido "$t_tipo") s${nota_tmpfs:+ ($nota_tmpfs)}"

# ---- the write lock held by another process ----------------------------------------------------

t_tipo=$(ahora)
fallos_antes=$fallos
d=$tmp/bloqueo
preparar "$d"
if retener "$d/c.db" "$tmp/soltar-corta"; then
    t=$(ahora)
    ejecutar "$d/c.db" "$d/carpeta" "$d/r" &
    pid=$!
    sleep $retencion
    kill -0 $pid 2> /dev/null || fallo "menos que el tiempo de espera: terminó con el bloqueo tomado"
    touch "$tmp/soltar-corta"
    wait $pid
    st=$?
    t=$(transcurrido "$t")
    e=$(estado "$d/c.db")
    [ $st -eq 0 ] && [ "$e" = nuevos ] && [ "$(confirmados "$d/carpeta")" = 1 ] &&
        echo "  menos que el tiempo de espera: bloqueo de $retencion s, esperó y terminó en $t s" ||
        fallo "menos que el tiempo de espera: estado $st, códigos $e, $(cat "$d/r.err")"
else
    fallo "menos que el tiempo de espera: no se tomó el bloqueo"
fi
bloqueos=1
if [ $corta = 0 ]; then
    if wait $espera_larga; then
        sed 's/^/  /' "$tmp/espera-larga.txt"
    else
        fallos=$((fallos + 1))
        sed 's/^/  /' "$tmp/espera-larga.txt"
    fi
    bloqueos=2
    nota=""
else
    nota=" (más que el tiempo de espera, $tiempo_de_espera s fijos: solo en make fiabilidad)"
fi
echo "bloqueo de escritura: $bloqueos pruebas, $((fallos - fallos_antes)) fallos en $(transcurrido "$t_tipo") s$nota"

# ---- two runs started together -----------------------------------------------------------------

t_tipo=$(ahora)
fallos_antes=$fallos
for i in $(seq "$pares"); do
    d=$tmp/par-$i
    preparar "$d"
    # One application folder for both: the lock file and the journals are this computer's.
    ejecutar "$d/c.db" "$d/carpeta" "$d/a" &
    a=$!
    ejecutar "$d/c.db" "$d/carpeta" "$d/b" &
    b=$!
    wait $a
    sa=$?
    wait $b
    sb=$?
    e=$(estado "$d/c.db")
    read -r total cerrados conf <<< "$(diarios "$d/carpeta")"
    rechazada=$d/b.err
    [ $sa -eq 1 ] && rechazada=$d/a.err
    if [ $((sa + sb)) -ne 1 ] || [ "$e" != nuevos ] || [ "$total $conf" != "1 1" ] || ! grep -q 'ya fue migrada' "$rechazada"; then
        fallo "dos a la vez $i: estados $sa y $sb, códigos $e, $total diarios ($conf confirmados): $(cat "$d/a.err" "$d/b.err")"
    fi
    rm -rf "$d"
done
echo "dos ejecuciones a la vez: $pares pruebas, $((fallos - fallos_antes)) fallos en $(transcurrido "$t_tipo") s"

# ---- a reader during the run -------------------------------------------------------------------

# One sqlite3 connection open through the whole run, reading in transactions that each hold the
# file for a while (two reads apart): every read sees all old codes or all new ones, a
# transaction sees the same thing twice, and once new codes are seen old ones never come back.
t_tipo=$(ahora)
fallos_antes=$fallos
lecturas_durante=0
for i in $(seq "$lectores"); do
    d=$tmp/lector-$i
    preparar "$d"
    consulta="SELECT total(m.CODIGO IS x.ANTERIOR COLLATE BINARY), total(m.CODIGO IS x.NUEVO COLLATE BINARY), count(*),
                     printf('%.3f', (julianday('now') - 2440587.5) * 86400.0)
              FROM e.CODIGOS x LEFT JOIN MA_CUENTAS m ON m.ID = x.ID;"
    {
        echo ".timeout 600000"
        echo "ATTACH '$esperado' AS e;"
        while [ ! -e "$d/basta" ]; do
            echo "BEGIN;"
            echo "$consulta"
            sleep 0.1
            echo "$consulta"
            echo "COMMIT;"
            echo "SELECT 'fin';"
        done
    } | sqlite3 -separator ' ' "$d/c.db" > "$d/lecturas" 2>&1 &
    lector=$!
    sleep 0.5
    t=$(ahora)
    ejecutar "$d/c.db" "$d/carpeta" "$d/r"
    st=$?
    t1=$(ahora)
    sleep 0.5
    touch "$d/basta"
    wait $lector
    [ $st -eq 0 ] || fallo "lector $i: la ejecución terminó con estado $st: $(cat "$d/r.err")"
    informe=$(awk -v t0="$t" -v t1="$t1" '
        $1 == "fin" { if (n == 2 && a != b) { print "FALLO una transacción vio dos cosas: " a " / " b; exit }
                      n = 0; next }
        NF != 4 { print "FALLO lectura: " $0; exit }
        { v = ($1 == $3) ? "viejos" : ($2 == $3) ? "nuevos" : "parcial"
          if (v == "parcial") { print "FALLO el lector vio " $1 " viejos y " $2 " nuevos de " $3; exit }
          if (v == "viejos" && visto_nuevo) { print "FALLO el lector volvió a ver códigos viejos"; exit }
          if (v == "nuevos") visto_nuevo = 1
          if (++n == 1) a = v; else b = v
          total++; if ($4 > t0 && $4 < t1) { durante++; if (v == "viejos") viejos_durante++ }
          ultimo = v }
        END { if (!total) print "FALLO ninguna lectura"
              else if (ultimo != "nuevos") print "FALLO la última lectura vio " ultimo
              else printf "%d %d %d\n", total, durante, viejos_durante }' "$d/lecturas")
    case $informe in
    FALLO*) fallo "lector $i: ${informe#FALLO }" ;;
    *)
        read -r total durante viejos_durante <<< "$informe"
        [ "${durante:-0}" -gt 0 ] || fallo "lector $i: ninguna lectura durante la ejecución"
        lecturas_durante=$((lecturas_durante + ${durante:-0}))
        ;;
    esac
    rm -rf "$d"
done
echo "lector durante la ejecución: $lectores pruebas, $((fallos - fallos_antes)) fallos, $lecturas_durante lecturas durante las ejecuciones en $(transcurrido "$t_tipo") s"

echo "Total: $fallos fallos en $(transcurrido "$inicio_total") s"
[ $fallos -eq 0 ]
