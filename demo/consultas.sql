-- Lookup data for the demo database: the tables and views the lookup catalogue names, the code
-- trees of the tree lookups, the missing-stock reports and the lookup settings.
-- Loaded after contabilidad.sql. Text columns compare without case, as on SQL Server.
BEGIN;

-- Lookup settings: stock colours (RGB numbers, red in the low byte) and price-class names.
INSERT OR REPLACE INTO TA_CONFIGURACION VALUES
    ('MostrarStockenConsultas', 'SI', ''),
    ('Stk_Nivel1', '32768', ''),      -- in stock, no reorder point: green
    ('Stk_Nivel2', '12582912', ''),   -- above the reorder point: blue
    ('Stk_Nivel3', '192', ''),        -- below the reorder point: red
    ('Stk_Nivel4', '8421504', ''),    -- none: grey
    ('NOM_PCLASE1', 'Lista', ''),
    ('NOM_PCLASE2', 'Mayorista', ''),
    ('NOM_PCLASE3', 'Distribuidor', '');

-- ---------------------------------------------------------------- articles (300)

CREATE TABLE MA_ARTICULOS (
    IDARTICULO VARCHAR(25) COLLATE NOCASE PRIMARY KEY,
    DESCRIPCION VARCHAR(60) COLLATE NOCASE,
    PRECIO1 NUMERIC,
    PRECIO2 NUMERIC,
    PRECIO3 NUMERIC,
    Stock NUMERIC,
    PUNTOPEDIDO NUMERIC,
    SUSPENDIDO INTEGER
);
WITH
    nombres(i, n) AS (VALUES
        (1, 'Tornillo'), (2, 'Tuerca'), (3, 'Arandela'), (4, 'Destornillador'), (5, 'Llave ''francesa'''),
        (6, 'Martillo'), (7, 'Pinza'), (8, 'Cinta métrica'), (9, 'Taladro'), (10, 'Mecha'),
        (11, 'Lija'), (12, 'Pintura látex'), (13, 'Pincel'), (14, 'Rodillo'), (15, 'Cañería'),
        (16, 'Codo'), (17, 'Teflón'), (18, 'Candado'), (19, 'Bisagra'), (20, 'Tarugo')),
    variantes(j, v) AS (VALUES
        (1, '6 mm'), (2, '8 mm'), (3, '10 mm'), (4, '1/2"'), (5, '3/4"'), (6, 'x 10 u.'), (7, 'chico'),
        (8, 'mediano'), (9, 'grande'), (10, 'reforzado'), (11, 'económico'), (12, 'acero inoxidable'),
        (13, 'galvanizado'), (14, 'negro'), (15, 'blanco'))
INSERT INTO MA_ARTICULOS
SELECT printf('A%02d%02d', i, j), n || ' ' || v,
       round(10 + ((i * 15 + j) * 73) % 500 + j / 4.0, 2),
       round((10 + ((i * 15 + j) * 73) % 500 + j / 4.0) * 0.9, 2),
       round((10 + ((i * 15 + j) * 73) % 500 + j / 4.0) * 0.8, 2),
       ((i * 15 + j) * 37) % 120,
       CASE WHEN (i + j) % 4 = 0 THEN 0 ELSE ((i * 15 + j) * 13) % 40 END,
       CASE WHEN (i * 15 + j) % 29 = 0 THEN 1 ELSE 0 END
FROM nombres, variantes;

CREATE VIEW VT_MA_ARTICULOS AS SELECT * FROM MA_ARTICULOS;
CREATE VIEW V_MA_ARTICULOS AS SELECT * FROM MA_ARTICULOS;
CREATE VIEW STK_MA_ARTICULOS AS SELECT IDARTICULO, DESCRIPCION, Stock, PUNTOPEDIDO FROM MA_ARTICULOS;

-- Articles reported as missing from stock (F12 in an article lookup).
CREATE TABLE V_MV_FALTANTES (
    FechaHora VARCHAR(30),
    IdArticulo VARCHAR(25) COLLATE NOCASE,
    Descripcion VARCHAR(60) COLLATE NOCASE,
    Usuario VARCHAR(30) COLLATE NOCASE
);

-- ---------------------------------------------------------------- customers and suppliers

CREATE TABLE MA_CLIENTES (
    ID INTEGER PRIMARY KEY,
    CODIGO VARCHAR(10) COLLATE NOCASE UNIQUE,
    RAZON_SOCIAL VARCHAR(60) COLLATE NOCASE,
    CONTACTO VARCHAR(40) COLLATE NOCASE,
    Zona INTEGER,
    Dada_De_Baja INTEGER
);
WITH
    rubros(i, r) AS (VALUES (1, 'Ferretería'), (2, 'Distribuidora'), (3, 'Almacén'), (4, 'Corralón'),
                            (5, 'Pinturería'), (6, 'Bazar'), (7, 'Maderera'), (8, 'Ñandú')),
    apellidos(j, a) AS (VALUES (1, 'Gómez'), (2, 'Pérez'), (3, 'Núñez'), (4, 'O''Brien'), (5, 'Fernández'),
                               (6, 'Martínez'), (7, 'López'), (8, 'Díaz'), (9, 'Álvarez'), (10, 'Iñíguez')),
    formas(k, f) AS (VALUES (1, 'SRL'), (2, 'SA'), (3, 'e Hijos')),
    nombres(m, n) AS (VALUES (0, 'Inés'), (1, 'José'), (2, 'María'), (3, 'Raúl'), (4, 'Ana'), (5, 'Jesús'))
INSERT INTO MA_CLIENTES (CODIGO, RAZON_SOCIAL, CONTACTO, Zona, Dada_De_Baja)
SELECT printf('C%04d', (i - 1) * 30 + (j - 1) * 3 + k), r || ' ' || a || ' ' || f,
       (SELECT n FROM nombres WHERE m = (i + j + k) % 6) || ' ' || a,
       (i + j) % 5 + 1, CASE WHEN (i * j + k) % 17 = 0 THEN 1 ELSE 0 END
FROM rubros, apellidos, formas;
CREATE VIEW VT_CLIENTES AS SELECT * FROM MA_CLIENTES;

CREATE TABLE MA_PROVEEDORES (
    ID INTEGER PRIMARY KEY,
    CODIGO VARCHAR(10) COLLATE NOCASE UNIQUE,
    RAZON_SOCIAL VARCHAR(60) COLLATE NOCASE,
    Dada_De_Baja INTEGER
);
WITH
    rubros(i, r) AS (VALUES (1, 'Metalúrgica'), (2, 'Química'), (3, 'Importadora'), (4, 'Aserradero'),
                            (5, 'Fundición')),
    apellidos(j, a) AS (VALUES (1, 'del Sur'), (2, 'Río Cuarto'), (3, 'Peña'), (4, 'D''Angelo'), (5, 'Córdoba'),
                               (6, 'Andina'), (7, 'Patagónica'), (8, 'San Martín'), (9, 'Güemes'), (10, 'Belgrano')),
    formas(k, f) AS (VALUES (1, 'SRL'), (2, 'SA'), (3, 'SAIC'), (4, 'Cooperativa'))
INSERT INTO MA_PROVEEDORES (CODIGO, RAZON_SOCIAL, Dada_De_Baja)
SELECT printf('P%04d', (i - 1) * 40 + (j - 1) * 4 + k), r || ' ' || a || ' ' || f,
       CASE WHEN (i + j * k) % 13 = 0 THEN 1 ELSE 0 END
FROM rubros, apellidos, formas;
CREATE VIEW VT_PROVEEDORES AS SELECT * FROM MA_PROVEEDORES;

-- ---------------------------------------------------------------- code trees

-- Families: one digit per level, parents before their children in code order.
CREATE TABLE TA_FAMILIAS (
    IDFAMILIA VARCHAR(10) COLLATE NOCASE PRIMARY KEY,
    Descripcion VARCHAR(60) COLLATE NOCASE
);
WITH
    familias(f, d) AS (VALUES (1, 'Ferretería'), (2, 'Pinturería'), (3, 'Electricidad'), (4, 'Plomería'),
                              (5, 'Jardín'), (6, 'Construcción')),
    lineas(l, d) AS (VALUES (1, 'Línea económica'), (2, 'Línea profesional'), (3, 'Accesorios'), (4, 'Repuestos'),
                            (5, 'Importados')),
    medidas(m, d) AS (VALUES (1, 'Chico'), (2, 'Mediano'), (3, 'Grande'), (4, 'Especial ''XL''')),
    usos(u, d) AS (VALUES (1, 'Hogar'), (2, 'Industria'))
INSERT INTO TA_FAMILIAS
SELECT f, d FROM familias
UNION ALL SELECT f || l, familias.d || ', ' || lineas.d FROM familias, lineas
UNION ALL SELECT f || l || m, medidas.d FROM familias, lineas, medidas
UNION ALL SELECT f || l || m || u, medidas.d || ' para ' || usos.d FROM familias, lineas, medidas, usos WHERE f <= 2;
CREATE VIEW V_TA_FAMILIAS AS SELECT * FROM TA_FAMILIAS;
-- What users who are not administrators see instead.
CREATE VIEW SS_V_TA_FAMILIAS AS SELECT * FROM TA_FAMILIAS;

-- Positions in the stores: two digits per level (store, aisle, shelf).
CREATE TABLE MA_POSICIONES (
    IDPOSICION VARCHAR(10) COLLATE NOCASE PRIMARY KEY,
    Descripcion VARCHAR(60) COLLATE NOCASE
);
WITH
    depositos(d, n) AS (VALUES (1, 'Depósito Central'), (2, 'Depósito Norte'), (3, 'Depósito Sur'),
                               (4, 'Salón de ventas'), (5, 'Playa de materiales'), (6, 'Galpón ''B''')),
    pasillos(p) AS (VALUES (1), (2), (3), (4), (5), (6)),
    estantes(e) AS (VALUES (1), (2), (3), (4), (5))
INSERT INTO MA_POSICIONES
SELECT printf('%02d', d), n FROM depositos
UNION ALL SELECT printf('%02d%02d', d, p), n || ', pasillo ' || p FROM depositos, pasillos
UNION ALL SELECT printf('%02d%02d%02d', d, p, e), 'Estante ' || e || ' del pasillo ' || p
FROM depositos, pasillos, estantes;

-- Cost centres: one digit per level.
CREATE TABLE TA_CCOSTO (
    CODIGO VARCHAR(10) COLLATE NOCASE PRIMARY KEY,
    Descripcion VARCHAR(60) COLLATE NOCASE
);
WITH
    areas(a, n) AS (VALUES (1, 'Administración'), (2, 'Ventas'), (3, 'Producción'), (4, 'Logística'),
                           (5, 'Dirección')),
    sucursales(s, n) AS (VALUES (1, 'Casa central'), (2, 'Sucursal Córdoba'), (3, 'Sucursal Rosario'),
                                (4, 'Sucursal Neuquén'), (5, 'Sucursal Mar del Plata'), (6, 'Depósito ''El Ceibo''')),
    sectores(t, n) AS (VALUES (1, 'Personal'), (2, 'Gastos generales'), (3, 'Inversión'))
INSERT INTO TA_CCOSTO
SELECT a, n FROM areas
UNION ALL SELECT a || s, areas.n || ', ' || sucursales.n FROM areas, sucursales
UNION ALL SELECT a || s || t, sectores.n FROM areas, sucursales, sectores;

-- ---------------------------------------------------------------- the catalogue's other lookups

CREATE TABLE MA_CONTACTOS (
    ID INTEGER PRIMARY KEY,
    Nombre_y_Apellido VARCHAR(60) COLLATE NOCASE,
    Domicilio VARCHAR(60) COLLATE NOCASE,
    Localidad VARCHAR(40) COLLATE NOCASE,
    Telefono VARCHAR(20)
);
WITH
    nombres(i, n) AS (VALUES (1, 'Inés'), (2, 'José'), (3, 'María'), (4, 'Raúl'), (5, 'Ana'), (6, 'Jesús'),
                             (7, 'Ramón'), (8, 'Sofía'), (9, 'Martín'), (10, 'Lucía')),
    apellidos(j, a) AS (VALUES (1, 'Gómez'), (2, 'Pérez'), (3, 'Núñez'), (4, 'O''Connor'), (5, 'Fernández'),
                               (6, 'Martínez'), (7, 'López'), (8, 'Díaz'), (9, 'Álvarez'), (10, 'Iñíguez')),
    localidades(k, l) AS (VALUES (0, 'Córdoba'), (1, 'Río Cuarto'), (2, 'Villa María'), (3, 'San Francisco'))
INSERT INTO MA_CONTACTOS (Nombre_y_Apellido, Domicilio, Localidad, Telefono)
SELECT n || ' ' || a, 'Av. Colón ' || (i * 100 + j), (SELECT l FROM localidades WHERE k = (i + j) % 4),
       printf('0351-4%02d-%04d', i, j * 37)
FROM nombres, apellidos;

CREATE TABLE TA_VENDEDORES (IDVENDEDOR VARCHAR(5) COLLATE NOCASE PRIMARY KEY, NOMBRE VARCHAR(40) COLLATE NOCASE);
INSERT INTO TA_VENDEDORES VALUES
    ('V01', 'Inés Gómez'), ('V02', 'José Pérez'), ('V03', 'María Núñez'), ('V04', 'Raúl O''Connor'),
    ('V05', 'Ana Fernández'), ('V06', 'Jesús Martínez'), ('V07', 'Ramón López'), ('V08', 'Sofía Díaz'),
    ('V09', 'Martín Álvarez'), ('V10', 'Lucía Iñíguez');
CREATE VIEW V_TA_VENDEDORES AS SELECT * FROM TA_VENDEDORES;

CREATE TABLE TA_TECNICOS (IDTECNICO VARCHAR(5) COLLATE NOCASE PRIMARY KEY, NOMBRE VARCHAR(40) COLLATE NOCASE);
INSERT INTO TA_TECNICOS VALUES
    ('T01', 'Héctor Suárez'), ('T02', 'Mónica Ruiz'), ('T03', 'Julián D''Amico'), ('T04', 'Verónica Peña'),
    ('T05', 'Ignacio Benítez'), ('T06', 'Rocío Ibáñez');
CREATE VIEW V_TA_TECNICOS AS SELECT * FROM TA_TECNICOS;

CREATE TABLE MA_MANTENIMIENTOS (CODIGO VARCHAR(5) COLLATE NOCASE PRIMARY KEY,
                                DESCRIPCION VARCHAR(60) COLLATE NOCASE);
INSERT INTO MA_MANTENIMIENTOS VALUES
    ('M01', 'Revisión de matafuegos'), ('M02', 'Limpieza de depósito'), ('M03', 'Service de autoelevador'),
    ('M04', 'Cambio de lámparas'), ('M05', 'Control de plagas'), ('M06', 'Pintura de fachada ''norte'''),
    ('M07', 'Calibración de balanzas'), ('M08', 'Mantenimiento de aire acondicionado');
CREATE VIEW V_MA_MANTENIMIENTOS AS SELECT * FROM MA_MANTENIMIENTOS;

COMMIT;
