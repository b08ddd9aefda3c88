-- Demo accounting database: a chart of accounts, users and configuration.
-- Text columns compare without case, as on SQL Server's default collation.
PRAGMA journal_mode = DELETE;

CREATE TABLE MA_CUENTAS (
    ID INTEGER PRIMARY KEY,
    CODIGO VARCHAR(20) COLLATE NOCASE UNIQUE,
    NOMBRE VARCHAR(60) COLLATE NOCASE,
    NIVEL INTEGER,
    IMPUTABLE VARCHAR(2) COLLATE NOCASE
);

-- The restricted counterpart users who are not administrators work on.
CREATE VIEW SS_MA_CUENTAS AS SELECT * FROM MA_CUENTAS WHERE NIVEL < 4;

CREATE TABLE ta_usuarios (
    nombre VARCHAR(30) COLLATE NOCASE PRIMARY KEY,
    UNegocio VARCHAR(4) COLLATE NOCASE,
    Administrador INTEGER
);
INSERT INTO ta_usuarios VALUES ('admin', '1', 1), ('operador', '2', 0);

CREATE TABLE TA_CONFIGURACION (
    CLAVE VARCHAR(60) COLLATE NOCASE PRIMARY KEY,
    VALOR VARCHAR(255) COLLATE NOCASE,
    VALORAUX VARCHAR(255) COLLATE NOCASE
);
INSERT INTO TA_CONFIGURACION VALUES
    ('TituloClientes', 'Clientes', ''),
    ('TituloProveedores', 'Proveedores', ''),
    ('CantidadDecimales', '2', ''),
    ('UsaMultilesMonedas', 'NO', ''),
    ('PERIODO', '2026', ''),
    ('CFondo', '16777215', ''),
    ('CLetra', '0', ''),
    ('ModuloOrdenDeTrabajo', 'SI', ''),
    ('MaxDto', '15.5', ''),
    ('TopConsArt', '500', ''),
    ('CuentaCtroDist', '5400603', '');

-- Chart of accounts: chapter (1 digit), group (1), Rubro (3 digits "00n"), subaccount (2).
-- Codes of 1, 2, 5 and 7 characters; the migration turns the Rubro into 1 digit.
WITH RECURSIVE
    capitulos(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM capitulos WHERE c < 5),
    grupos(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM grupos WHERE g < 4),
    rubros(r) AS (SELECT 1 UNION ALL SELECT r + 1 FROM rubros WHERE r < 6),
    subcuentas(s) AS (SELECT 1 UNION ALL SELECT s + 1 FROM subcuentas WHERE s < 3)
INSERT INTO MA_CUENTAS (CODIGO, NOMBRE, NIVEL, IMPUTABLE)
SELECT codigo, nombre, nivel, imputable FROM (
    SELECT c AS codigo, 'Capítulo ' || c AS nombre, 1 AS nivel, 'NO' AS imputable, c AS orden FROM capitulos
    UNION ALL
    SELECT c || g, 'Grupo ' || c || '.' || g, 2, 'NO', c * 10 + g FROM capitulos, grupos
    UNION ALL
    SELECT c || g || '00' || r, 'Rubro ' || c || '.' || g || '.' || r, 3, 'NO', (c * 10 + g) * 10 + r
    FROM capitulos, grupos, rubros
    UNION ALL
    SELECT c || g || '00' || r || '0' || s, 'Cuenta ' || c || '.' || g || '.' || r || '.' || s, 4, 'SI',
           ((c * 10 + g) * 10 + r) * 10 + s
    FROM capitulos, grupos, rubros, subcuentas
) ORDER BY CAST(orden AS TEXT);

-- A few accounts as they are found in real charts: blanks around a code, no code at all.
INSERT INTO MA_CUENTAS (CODIGO, NOMBRE, NIVEL, IMPUTABLE) VALUES
    ('  61001  ', 'Rubro con blancos', 3, 'NO'),
    (NULL, 'Cuenta sin código', 4, 'SI'),
    ('', 'Cuenta con código vacío', 4, 'SI');

-- Journal lines keyed by the account's code, as real books keep them: the migration changes
-- MA_CUENTAS only, so these keep the old codes and the run reports them (REFERENCIA lines).
CREATE TABLE ASIENTOS_LINEAS (
    ID INTEGER PRIMARY KEY,
    ASIENTO INTEGER NOT NULL,
    CUENTA VARCHAR(20) COLLATE NOCASE,
    DEBE NUMERIC(14, 2) NOT NULL DEFAULT 0,
    HABER NUMERIC(14, 2) NOT NULL DEFAULT 0
);
-- Each entry moves one imputable account against the next: 360 entries, 720 lines.
INSERT INTO ASIENTOS_LINEAS (ASIENTO, CUENTA, DEBE, HABER)
SELECT ID, CODIGO, ID * 10, 0 FROM MA_CUENTAS WHERE IMPUTABLE = 'SI' AND CODIGO <> ''
UNION ALL
SELECT c.ID, n.CODIGO, 0, c.ID * 10 FROM MA_CUENTAS AS c JOIN MA_CUENTAS AS n ON n.ID = (
    SELECT MIN(ID) FROM MA_CUENTAS WHERE ID > c.ID AND IMPUTABLE = 'SI' AND CODIGO <> '')
WHERE c.IMPUTABLE = 'SI' AND c.CODIGO <> '';
