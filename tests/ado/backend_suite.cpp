// The shared behaviour of Connection and Recordset, whatever engine serves them (see backend.h).
#include "ado/backend.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using ado::Recordset;

// SQLite's engine SQL, used by sql() whenever a backend leaves its sql null. COLLATE NOCASE makes
// key and text comparisons ignore case, and names are reported as written, hence lowerNames false.
// It is built once, as a function-local static.
const EngineSql& sqliteSql() {
    static const EngineSql sql{
        u"CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(20) COLLATE NOCASE PRIMARY KEY, NOMBRE VARCHAR(60) COLLATE NOCASE,"
        " NIVEL INTEGER, SALDO REAL, GRUPO INTEGER);"
        "INSERT INTO MA_CUENTAS VALUES ('1101', 'Caja', 1, 10.5, 1), ('1102', 'Bancos', 1, NULL, 1),"
        " ('2101', 'Proveedores', 2, -3.25, 2);"
        "CREATE TABLE MA_GRUPOS (GRUPO INTEGER PRIMARY KEY, DESCRIPCION VARCHAR(40) COLLATE NOCASE);"
        "INSERT INTO MA_GRUPOS VALUES (1, 'Activo'), (2, 'Pasivo');"_s,
        u"CREATE TABLE T (I INTEGER, G INTEGER, R REAL, S VARCHAR(10), N VARCHAR(10));"
        "INSERT INTO T VALUES (42, 5000000000, 2.5, 'hola', NULL);"_s,
        u"CREATE TABLE B (K INTEGER, V BLOB);"_s, false};
    return sql;
}

// Looks at the file itself, so a failed Open can be shown not to have created it.
bool SqliteTestDatabase::missingExists() const { return QFileInfo::exists(missing()); }

TEST_P(AdoBackendTest, OpenSePosicionaEnLaPrimeraFila) {
    // Sorted by CODIGO the rows are 1101, 1102 and 2101; Open stands on the first and already
    // knows the full count.
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT CODIGO, NOMBRE FROM MA_CUENTAS ORDER BY CODIGO"_s, cnn);
    EXPECT_EQ(rs.State(), ado::adStateOpen);
    EXPECT_FALSE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.Fields(0).Value().toText(), u"1101"_s);
    // Two moves from 1101 reach 2101, the last row; one more steps past it to EOF, while BOF stays
    // false.
    rs.MoveNext();
    rs.MoveNext();
    EXPECT_EQ(rs.Fields(0).Value().toText(), u"2101"_s);
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_FALSE(rs.Bof());
    // At EOF there is no current row: reading a field and moving on are errors 3021.
    EXPECT_EQ(errorOf([&] { rs.Fields(0).Value(); })->number(), vb::err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); })->number(), vb::err::NoCurrentRecord);
    // From EOF one step back lands on the last row again, and the lower-case field name still
    // finds CODIGO.
    rs.MovePrevious();
    EXPECT_EQ(rs.Fields(u"codigo"_s).Value().toText(), u"2101"_s);
    rs.MoveFirst();
    // Stepping back from the first row leaves the cursor before it, at BOF, where again no field
    // can be read; MoveLast recovers from there.
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_EQ(errorOf([&] { rs.Fields(0).Value(); })->number(), vb::err::NoCurrentRecord);
    rs.MoveLast();
    EXPECT_EQ(rs.Fields(1).Value().toText(), u"Proveedores"_s);
}

TEST_P(AdoBackendTest, SinFilasBofYEofSonCiertos) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    // No account has code 'nada', so the result is empty yet still describes all five columns of
    // MA_CUENTAS.
    rs.Open(u"SELECT * FROM MA_CUENTAS WHERE CODIGO = 'nada'"_s, cnn);
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_EQ(rs.FieldCount(), 5);
    EXPECT_EQ(errorOf([&] { rs.Fields(u"CODIGO"_s).Value(); })->number(), vb::err::NoCurrentRecord);
    // Even MoveFirst is refused on an empty result, with the same no-current-record error as
    // reading a field.
    EXPECT_EQ(errorOf([&] { rs.MoveFirst(); })->number(), vb::err::NoCurrentRecord);
}

TEST_P(AdoBackendTest, RecordsetCerradoDaError3704) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    // A freshly built Recordset is closed, and every call on it raises ObjectClosed, Close
    // included; after Close the same holds for Eof, moves and Fields.
    EXPECT_EQ(rs.State(), ado::adStateClosed);
    EXPECT_EQ(errorOf([&] { rs.Bof(); })->number(), vb::err::ObjectClosed);
    EXPECT_EQ(errorOf([&] { rs.Close(); })->number(), vb::err::ObjectClosed);
    rs.Open(u"SELECT * FROM MA_CUENTAS"_s, cnn);
    rs.Close();
    EXPECT_EQ(errorOf([&] { rs.Eof(); })->number(), vb::err::ObjectClosed);
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); })->number(), vb::err::ObjectClosed);
    EXPECT_EQ(errorOf([&] { rs.Fields(0); })->number(), vb::err::ObjectClosed);
    // Reopening a closed recordset works; opening an open one does not.
    rs.Open(u"SELECT * FROM MA_CUENTAS"_s, cnn);
    // For the second Open only the presence of an error is checked, not its number.
    EXPECT_TRUE(errorOf([&] { rs.Open(u"SELECT * FROM MA_CUENTAS"_s, cnn); }).has_value());
}

TEST_P(AdoBackendTest, CamposPorNombreSinDistinguirMayusculas) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT CODIGO, NOMBRE AS Descripcion FROM MA_CUENTAS WHERE CODIGO = '1102'"_s, cnn);
    // Lookup by name ignores case for column names and aliases alike; Name() reports the alias as
    // written, passed through name() for engines that lower unquoted names.
    EXPECT_EQ(rs.Fields(u"codigo"_s).index(), 0);
    EXPECT_EQ(rs.Fields(u"descripcion"_s).Value().toText(), u"Bancos"_s);
    EXPECT_EQ(rs.Fields(u"DESCRIPCION"_s).Name(), name(u"Descripcion"_s));
    EXPECT_EQ(rs.Fields(u"Codigo"_s).Value().toText(), u"1102"_s);
    EXPECT_EQ(errorOf([&] { rs.Fields(u"NO_EXISTE"_s); })->number(), vb::err::ItemNotFound);
    // An index past the two selected columns fails with the same ItemNotFound as an unknown name.
    EXPECT_EQ(errorOf([&] { rs.Fields(7); })->number(), vb::err::ItemNotFound);
}

TEST_P(AdoBackendTest, TiposDeValor) {
    // The values table holds a single row, so the recordset stands on it right after Open.
    db->exec(sql().values);
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT I, G, R, S, N FROM T"_s, cnn);
    EXPECT_EQ(rs.Fields(u"I"_s).Value(), vb::Variant(42));
    EXPECT_EQ(rs.Fields(u"G"_s).Value(), vb::Variant(5000000000.0));  // beyond 32 bits: Double
    EXPECT_EQ(rs.Fields(u"R"_s).Value(), vb::Variant(2.5));
    EXPECT_EQ(rs.Fields(u"S"_s).Value(), vb::Variant(u"hola"_s));
    EXPECT_TRUE(rs.Fields(u"N"_s).Value().isNull());
}

TEST_P(AdoBackendTest, GetRowsDesdeLaFilaActual) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT CODIGO, NIVEL FROM MA_CUENTAS ORDER BY CODIGO"_s, cnn);
    // After one move the current row is 1102, so GetRows returns 1102 and 2101: rows[0] holds
    // CODIGO for both, and rows[1][1] is the NIVEL of 2101, which is 2.
    rs.MoveNext();
    const auto rows = rs.GetRows();
    ASSERT_EQ(rows.size(), 2u);  // [field][row]
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0][0].toText(), u"1102"_s);
    EXPECT_EQ(rows[1][1].toInt(), 2);
    // GetRows consumes the rows it returns and leaves the cursor at EOF.
    EXPECT_TRUE(rs.Eof());
}

TEST_P(AdoBackendTest, UpdateEscribeUnaFila) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    // A dynamic cursor with optimistic locking makes the recordset writable; MoveNext puts it on
    // 1102, 'Bancos'.
    rs.Open(u"SELECT * FROM MA_CUENTAS ORDER BY CODIGO"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    rs.MoveNext();
    rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Bancos y cajas"_s));
    EXPECT_EQ(rs.Fields(u"NOMBRE"_s).Value().toText(), u"Bancos y cajas"_s);
    // Until Update, Value shows the new text while OriginalValue keeps what was read.
    EXPECT_EQ(rs.Fields(u"NOMBRE"_s).OriginalValue().toText(), u"Bancos"_s);
    rs.Update();
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '1102'"_s), u"Bancos y cajas"_s);
    // Exactly one row carries the new name, so Update touched only the current row.
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_CUENTAS WHERE NOMBRE = 'Bancos y cajas'"_s), u"1"_s);
    EXPECT_EQ(rs.Fields(u"NOMBRE"_s).OriginalValue().toText(), u"Bancos y cajas"_s);
    // The written values are the originals of the next Update; the key column itself can change too.
    rs.Fields(u"CODIGO"_s).setValue(vb::Variant(u"11"_s));
    rs.Update();
    rs.Fields(u"SALDO"_s).setValue(vb::Variant(7.0));
    rs.Update();
    // Both later Updates landed on the same row, found here by its name, and the count of 3 below
    // shows that no row was added.
    EXPECT_EQ(db->scalar(u"SELECT CODIGO FROM MA_CUENTAS WHERE NOMBRE = 'Bancos y cajas'"_s), u"11"_s);
    EXPECT_EQ(db->scalar(u"SELECT SALDO FROM MA_CUENTAS WHERE NOMBRE = 'Bancos y cajas'"_s).toDouble(), 7.0);
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_CUENTAS"_s), u"3"_s);
}

TEST_P(AdoBackendTest, UpdateRechazaUnaFilaCambiadaPorOtro) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT * FROM MA_CUENTAS WHERE CODIGO = '1101'"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    // Another user changes the row after it was read.
    auto other = connect();
    other->Execute(u"UPDATE MA_CUENTAS SET NOMBRE = 'Caja chica' WHERE CODIGO = '1101'"_s);
    rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Caja general"_s));
    // rs changes the very column the other connection changed, so Update is refused with
    // DB_E_CONCURRENCY, exactly one entry lands in cnn's Errors, and the other value 'Caja chica'
    // stays.
    const auto e = errorOf([&] { rs.Update(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->number(), vb::err::DB_E_CONCURRENCY);
    EXPECT_EQ(e->description(), u"El registro fue modificado por otro usuario; no se guardó ningún cambio."_s);
    EXPECT_EQ(cnn->Errors().Count(), 1);
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '1101'"_s), u"Caja chica"_s);
    // A change of another column of the same row does not conflict.
    Recordset again;
    again.Open(u"SELECT * FROM MA_CUENTAS WHERE CODIGO = '1101'"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    other->Execute(u"UPDATE MA_CUENTAS SET NIVEL = 9 WHERE CODIGO = '1101'"_s);
    again.Fields(u"SALDO"_s).setValue(vb::Variant(1.0));
    // Here the other connection touched NIVEL and this recordset touched SALDO; both writes
    // survive, as NIVEL 9 and SALDO 1.
    again.Update();
    EXPECT_EQ(db->scalar(u"SELECT NIVEL FROM MA_CUENTAS WHERE CODIGO = '1101'"_s), u"9"_s);
    EXPECT_EQ(db->scalar(u"SELECT SALDO FROM MA_CUENTAS WHERE CODIGO = '1101'"_s).toDouble(), 1.0);
}

TEST_P(AdoBackendTest, UnaCombinacionNoEsActualizable) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT C.CODIGO, G.DESCRIPCION FROM MA_CUENTAS C JOIN MA_GRUPOS G ON G.GRUPO = C.GRUPO"_s, cnn,
            ado::adOpenDynamic, ado::adLockOptimistic);
    // Setting a field of a join is accepted; the refusal comes only at Update, and MA_GRUPOS holds
    // no 'x' afterwards, so nothing was written.
    rs.Fields(u"DESCRIPCION"_s).setValue(vb::Variant(u"x"_s));
    const auto e = errorOf([&] { rs.Update(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->description().startsWith(u"El conjunto de registros no es actualizable: "_s)) << e->what();
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_GRUPOS WHERE DESCRIPCION = 'x'"_s), u"0"_s);
}

TEST_P(AdoBackendTest, SoloLecturaNoAdmiteCambios) {
    createAccounts();
    auto cnn = connect();
    Recordset rs;
    rs.Open(u"SELECT * FROM MA_CUENTAS"_s, cnn);
    // Open without cursor or lock arguments yields a read-only lock, and here setValue itself
    // raises 3251, before any Update.
    EXPECT_EQ(rs.LockType(), ado::adLockReadOnly);
    EXPECT_EQ(errorOf([&] { rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"x"_s)); })->number(), 3251);
}

TEST_P(AdoBackendTest, TransaccionesConfirmanYDeshacen) {
    createAccounts();
    auto cnn = connect();
    // Both an Execute and a Recordset Update run inside the transaction; RollbackTrans undoes
    // both, so 3101 is gone and 1101 is 'Caja' again.
    cnn->BeginTrans();
    cnn->Execute(u"INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) VALUES ('3101', 'Capital')"_s);
    Recordset rs;
    rs.Open(u"SELECT * FROM MA_CUENTAS WHERE CODIGO = '1101'"_s, cnn, ado::adOpenDynamic, ado::adLockOptimistic);
    rs.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Cambiado"_s));
    rs.Update();
    cnn->RollbackTrans();
    EXPECT_EQ(db->scalar(u"SELECT COUNT(*) FROM MA_CUENTAS WHERE CODIGO = '3101'"_s), u"0"_s);
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '1101'"_s), u"Caja"_s);

    cnn->BeginTrans();
    // Inserting 3101 a second time succeeds only because the rollback removed the first insert
    // under the CODIGO primary key; after CommitTrans the row stays.
    cnn->Execute(u"INSERT INTO MA_CUENTAS (CODIGO, NOMBRE) VALUES ('3101', 'Capital')"_s);
    cnn->CommitTrans();
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '3101'"_s), u"Capital"_s);

    // Without a transaction, commit and rollback are clear errors.
    const auto commit = errorOf([&] { cnn->CommitTrans(); });
    ASSERT_TRUE(commit.has_value());
    // The commit error carries a non-empty description and adds at least one entry to Errors; for
    // rollback only the error itself is checked.
    EXPECT_FALSE(commit->description().isEmpty());
    EXPECT_GE(cnn->Errors().Count(), 1);
    EXPECT_TRUE(errorOf([&] { cnn->RollbackTrans(); }).has_value());
}

TEST_P(AdoBackendTest, ExecuteDevuelveLasFilasAfectadas) {
    createAccounts();
    auto cnn = connect();
    // n starts at -7 so the checks prove that Execute wrote it: two accounts, 1101 and 1102, have
    // NIVEL 1, giving 2, and the DELETE that matches nothing sets 0 rather than leaving 2.
    int32_t n = -7;
    cnn->Execute(u"UPDATE MA_CUENTAS SET NIVEL = NIVEL + 1 WHERE NIVEL = 1"_s, &n);
    EXPECT_EQ(n, 2);
    cnn->Execute(u"DELETE FROM MA_CUENTAS WHERE CODIGO = 'no hay'"_s, &n);
    EXPECT_EQ(n, 0);
}

// Values bound to markers stay values: a quote or a statement inside one changes nothing else,
// and the same text runs again with other values.
TEST_P(AdoBackendTest, ExecuteConParametrosNoConvierteValoresEnSql) {
    createAccounts();
    auto cnn = connect();
    int32_t n = -7;
    const QString hostil = u"x'); DELETE FROM MA_GRUPOS; --"_s;
    const QString sql = u"UPDATE MA_CUENTAS SET NOMBRE = ?, NIVEL = ? WHERE CODIGO = ?"_s;
    // One statement text runs three times with different bound values. The hostile text goes into
    // 1101 as plain text, a Null Variant writes NULL into 1102, and an unknown code matches no
    // row, so n is 0.
    cnn->Execute(sql, {vb::Variant(hostil), vb::Variant(7), vb::Variant(u"1101"_s)}, &n);
    EXPECT_EQ(n, 1);
    cnn->Execute(sql, {vb::Variant::null(), vb::Variant(8), vb::Variant(u"1102"_s)}, &n);
    EXPECT_EQ(n, 1);
    cnn->Execute(sql, {vb::Variant(u"nadie"_s), vb::Variant(9), vb::Variant(u"no hay"_s)}, &n);
    EXPECT_EQ(n, 0);
    Recordset rs;
    rs.Open(u"SELECT NOMBRE, NIVEL FROM MA_CUENTAS ORDER BY CODIGO"_s, cnn);
    EXPECT_EQ(rs.Fields(0).Value().toText(), hostil);
    EXPECT_EQ(rs.Fields(1).Value().toInt(), 7);
    rs.MoveNext();
    EXPECT_TRUE(rs.Fields(0).Value().isNull());
    rs.Close();
    // MA_GRUPOS still has both rows, so the DELETE inside the bound text never ran.
    rs.Open(u"SELECT COUNT(*) FROM MA_GRUPOS"_s, cnn);
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 2);
}

// A binary parameter goes as the bytes of its hexadecimal text, as binary values read back; a
// value that is not such a text is refused before anything runs.
TEST_P(AdoBackendTest, ExecuteConParametrosBinarios) {
    db->exec(sql().binary);
    auto cnn = connect();
    const QString insert = u"INSERT INTO B (K, V) VALUES (?, ?)"_s;
    const std::pair<int32_t, vb::Variant> filas[] = {{1, vb::Variant(u"00FF4142"_s)},
                                                     {2, vb::Variant(u"c3b1"_s)},
                                                     {3, vb::Variant::null()},
                                                     {4, vb::Variant(QString())}};
    int32_t n = -1;
    for (const auto& [k, v] : filas) {
        // K is passed untyped and V is tagged adVarBinary; an empty text is accepted and reads
        // back as an empty value, and a Null Variant as NULL.
        cnn->Execute(insert, QList<ado::Parameter>{{vb::Variant(k)}, {v, ado::adVarBinary}}, &n);
        EXPECT_EQ(n, 1);
    }
    // '0F0' has an odd number of hex digits and 'zz' has none; both raise TypeMismatch, and K 9
    // never reaches the table.
    for (const QString& malo : {u"0F0"_s, u"zz"_s}) {
        const auto e = errorOf([&] {
            cnn->Execute(insert, QList<ado::Parameter>{{vb::Variant(9)}, {vb::Variant(malo), ado::adVarBinary}}, &n);
        });
        ASSERT_TRUE(e) << malo.toStdString();
        EXPECT_EQ(e->number(), vb::err::TypeMismatch);
    }
    // The adBinary parameter 'C3B1' matches the row inserted from lower-case 'c3b1', so that row's
    // K becomes 12; the case of the hex digits does not matter.
    cnn->Execute(u"UPDATE B SET K = K + 10 WHERE V = ?"_s,
                 QList<ado::Parameter>{{vb::Variant(u"C3B1"_s), ado::adBinary}}, &n);
    EXPECT_EQ(n, 1);
    Recordset rs;
    rs.Open(u"SELECT K, V FROM B ORDER BY K"_s, cnn);
    QStringList leidas;
    for (; !rs.Eof(); rs.MoveNext()) {
        const vb::Variant v = rs.Fields(1).Value();
        leidas << rs.Fields(0).Value().toText() + u'=' + (v.isNull() ? u"<null>"_s : v.toText());
    }
    // Rows come back ordered by K, with binary values read as upper-case hex text: 1, 3, 4 and
    // then 12.
    EXPECT_EQ(leidas.join(u' ').toStdString(), "1=00FF4142 3=<null> 4= 12=C3B1");
}

TEST_P(AdoBackendTest, UnErrorLlenaErrorsYLanzaElPrimero) {
    createAccounts();
    auto cnn = connect();
    // A stale entry is placed in Errors before the failing call; afterwards Item(0) is not that
    // entry, and the thrown error's number and description equal Item(0)'s.
    cnn->Errors().Add(ado::Error{1, u"viejo"_s, {}, 0, {}});
    const auto e = errorOf([&] { cnn->Execute(u"SELECT * FROM NO_EXISTE"_s); });
    ASSERT_TRUE(e.has_value());
    ASSERT_GE(cnn->Errors().Count(), 1);
    EXPECT_EQ(e->number(), cnn->Errors().Item(0).Number);
    EXPECT_EQ(e->description(), cnn->Errors().Item(0).Description);
    EXPECT_NE(cnn->Errors().Item(0).Description, u"viejo"_s);
    EXPECT_FALSE(cnn->Errors().Item(0).SQLState.isEmpty());
    // Item is zero-based, so Item(Count()) is one past the end and raises ItemNotFound.
    EXPECT_EQ(errorOf([&] { cnn->Errors().Item(cnn->Errors().Count()); })->number(), vb::err::ItemNotFound);
    cnn->Errors().Clear();
    EXPECT_EQ(cnn->Errors().Count(), 0);
}

TEST_P(AdoBackendTest, UnArchivoQueNoExisteNoSeCrea) {
    ado::Connection cnn;
    // Opening a database that does not exist fails, leaves the connection closed with at least one
    // entry in Errors, and creates nothing.
    const auto e = errorOf([&] { cnn.Open(db->missingText()); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(cnn.State(), ado::adStateClosed);
    EXPECT_GE(cnn.Errors().Count(), 1);
    EXPECT_FALSE(db->missingExists());
}

TEST_P(AdoBackendTest, RecordsetConCadenaDeConexionPropia) {
    createAccounts();
    Recordset rs;
    // Given a connection text instead of a connection, Open opens a connection of its own and
    // exposes it as activeConnection; the count is the 3 accounts.
    rs.Open(u"SELECT COUNT(*) AS N FROM MA_CUENTAS"_s, connectionText());
    EXPECT_EQ(rs.Fields(u"N"_s).Value().toInt(), 3);
    ASSERT_TRUE(rs.activeConnection());
    EXPECT_EQ(rs.activeConnection()->State(), ado::adStateOpen);
}

TEST_P(AdoBackendTest, EsquemaDeTablasYColumnas) {
    createAccounts();
    db->exec(u"CREATE VIEW V_CUENTAS AS SELECT CODIGO FROM MA_CUENTAS"_s);
    auto cnn = connect();
    // The tables schema lists the view and both tables, with TABLE_TYPE 'VIEW' or 'TABLE'; names
    // are compared through name() for engines that lower them.
    auto tables = cnn->OpenSchema(ado::adSchemaTables);
    QStringList names;
    for (; !tables->Eof(); tables->MoveNext()) {
        const QString name = tables->Fields(u"TABLE_NAME"_s).Value().toText();
        names << name;
        if (name == this->name(u"V_CUENTAS"_s)) {
            EXPECT_EQ(tables->Fields(u"TABLE_TYPE"_s).Value().toText(), u"VIEW"_s);
        }
        if (name == this->name(u"MA_CUENTAS"_s)) {
            EXPECT_EQ(tables->Fields(u"TABLE_TYPE"_s).Value().toText(), u"TABLE"_s);
        }
    }
    EXPECT_TRUE(names.contains(name(u"MA_CUENTAS"_s)));
    EXPECT_TRUE(names.contains(name(u"MA_GRUPOS"_s)));
    EXPECT_TRUE(names.contains(name(u"V_CUENTAS"_s)));

    // The third restriction is the table name, and lower-case 'ma_cuentas' still matches. Columns
    // come in declared order with a 1-based ORDINAL_POSITION, so NIVEL is 3.
    auto columns = cnn->OpenSchema(ado::adSchemaColumns, {vb::Variant(), vb::Variant(), vb::Variant(u"ma_cuentas"_s)});
    QStringList cols;
    for (; !columns->Eof(); columns->MoveNext()) {
        EXPECT_EQ(columns->Fields(u"TABLE_NAME"_s).Value().toText().toUpper(), u"MA_CUENTAS"_s);
        cols << columns->Fields(u"COLUMN_NAME"_s).Value().toText();
        if (cols.last() == name(u"NIVEL"_s)) { EXPECT_EQ(columns->Fields(u"ORDINAL_POSITION"_s).Value().toInt(), 3); }
    }
    EXPECT_EQ(cols, (QStringList{name(u"CODIGO"_s), name(u"NOMBRE"_s), name(u"NIVEL"_s), name(u"SALDO"_s),
                                 name(u"GRUPO"_s)}));

    // A fourth restriction, the column name 'saldo', narrows the result to that one column.
    auto one = cnn->OpenSchema(ado::adSchemaColumns,
                               {vb::Variant(), vb::Variant(), vb::Variant(u"MA_CUENTAS"_s), vb::Variant(u"saldo"_s)});
    EXPECT_EQ(one->RecordCount(), 1);
}

// A server cursor, forward-only and read-only, reads its rows as it moves (more than one block
// of them here): it cannot count them nor go back, and reads each row once, in order. Other
// cursors on the same connection keep the client model.
TEST_P(AdoBackendTest, CursorDelServidorLeeAlMoverse) {
    // The recursive query inserts rows 1 to 600, each with the text 'fila ' followed by its
    // number.
    createAccounts();
    // The rows are written on the file or server directly; the query itself is plain on every engine.
    db->exec(
        u"CREATE TABLE N (I INTEGER, T VARCHAR(20)); INSERT INTO N (I, T) WITH RECURSIVE n(i) AS "
        "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) SELECT i, 'fila ' || i FROM n;"_s);
    const QString sql = u"SELECT I, T FROM N ORDER BY I"_s;
    auto cnn = connect();
    // Set on the connection before Open, the server location is taken by the recordset, which then
    // reports -1 for RecordCount because it has not read its rows.
    cnn->setCursorLocation(ado::adUseServer);
    Recordset rs;
    rs.Open(sql, cnn);
    EXPECT_EQ(rs.CursorLocation(), ado::adUseServer);
    EXPECT_EQ(rs.RecordCount(), -1);
    EXPECT_FALSE(rs.Bof());
    rs.MoveFirst();  // not moved yet: still the first row
    int expected = 1;
    for (; !rs.Eof(); rs.MoveNext(), ++expected) {
        ASSERT_EQ(rs.Fields(0).Value().toInt(), expected);
        ASSERT_EQ(rs.Fields(u"T"_s).Value().toText(), u"fila "_s + QString::number(expected));
        // At row 300, MovePrevious and MoveLast share one error number and MoveFirst raises
        // another.
        if (expected == 300) {
            EXPECT_EQ(errorOf([&] { rs.MovePrevious(); })->number(), static_cast<int32_t>(0x80040E24u));
            EXPECT_EQ(errorOf([&] { rs.MoveFirst(); })->number(), static_cast<int32_t>(0x80040E18u));
            EXPECT_EQ(errorOf([&] { rs.MoveLast(); })->number(), static_cast<int32_t>(0x80040E24u));
            EXPECT_EQ(rs.Fields(0).Value().toInt(), 300);  // a refused move leaves the row where it was
        }
    }
    // expected ends at 601 because the loop's step runs once more after row 600, before Eof stops
    // the loop.
    EXPECT_EQ(expected, 601);
    EXPECT_EQ(errorOf([&] { rs.Fields(0).Value(); })->number(), vb::err::NoCurrentRecord);
    rs.Close();

    // GetRows from the middle takes the rest, across blocks.
    rs.Open(sql, cnn);
    // After 250 moves the current row is 251, so GetRows returns 600 - 250 = 350 rows, from 251 to
    // 'fila 600'.
    for (int k = 0; k < 250; ++k) rs.MoveNext();
    const auto rows = rs.GetRows();
    ASSERT_EQ(rows[0].size(), 350u);
    EXPECT_EQ(rows[0].front().toInt(), 251);
    EXPECT_EQ(rows[1].back().toText(), u"fila 600"_s);
    EXPECT_TRUE(rs.Eof());
    rs.Close();

    // An empty result, and a recordset of its own location on a client connection.
    rs.Open(u"SELECT CODIGO FROM MA_CUENTAS WHERE CODIGO = 'nada'"_s, cnn);
    // The empty result behaves as it does on the client cursor: BOF and EOF are both true, and
    // MoveFirst is refused.
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(errorOf([&] { rs.MoveFirst(); })->number(), vb::err::NoCurrentRecord);
    rs.Close();

    // Not forward-only and read-only: the client cursor, which counts, goes back and writes.
    Recordset rw;
    // Keyset with optimistic locking on the server connection still gets the client cursor, so it
    // counts 3 rows, writes 'Acreedores' to 2101 and moves back.
    rw.Open(u"SELECT CODIGO, NOMBRE FROM MA_CUENTAS ORDER BY CODIGO"_s, cnn, ado::adOpenKeyset, ado::adLockOptimistic);
    EXPECT_EQ(rw.RecordCount(), 3);
    rw.MoveLast();
    rw.Fields(u"NOMBRE"_s).setValue(vb::Variant(u"Acreedores"_s));
    rw.Update();
    rw.MoveFirst();
    EXPECT_EQ(db->scalar(u"SELECT NOMBRE FROM MA_CUENTAS WHERE CODIGO = '2101'"_s), u"Acreedores"_s);

    auto client = connect();
    Recordset own;
    // The recordset's own server setting wins over the client connection, so its RecordCount is
    // -1.
    own.setCursorLocation(ado::adUseServer);
    own.Open(u"SELECT CODIGO FROM MA_CUENTAS ORDER BY CODIGO"_s, client);
    EXPECT_EQ(own.RecordCount(), -1);
    EXPECT_EQ(errorOf([&] { own.setCursorLocation(ado::adUseClient); })->number(), 3705);  // not while open
}
