#include "app/IniciarSistema.h"

#include "app/catalogo.h"
#include "app/fin_programa.h"
#include "migracion/identidad_base.h"
#include "app/parametros.h"
#include "component/aplicacion.h"
#include "component/archivo_ini.h"
#include "component/identidad.h"
#include "component/utilidades.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_ClsCons3.h"
#include "ui/operador.h"
#include "vb/steps.h"
#include "vb/text.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The tables the migration program cannot work without, and what each holds.
struct TablaNecesaria {
    QString nombre;
    QString contenido;
};
const TablaNecesaria kTablasNecesarias[] = {
    {u"MA_CUENTAS"_s, u"el plan de cuentas"_s},
    {u"ta_usuarios"_s, u"los usuarios"_s},
    {u"TA_CONFIGURACION"_s, u"la configuración"_s},
};

// "le falta la tabla X (...)" / "le faltan las tablas X (...), Y (...) y Z (...)", the database,
// and the question whether to choose another one.
QString PreguntaTablasQueFaltan(const QStringList& faltan) {
    QString lista;
    for (qsizetype i = 0; i < faltan.size(); ++i)
        lista += (i == 0 ? QString() : i + 1 == faltan.size() ? u" y "_s : u", "_s) + faltan[i];
    return u"Esta no parece la base de datos contable que el programa modifica: "_s +
           (faltan.size() == 1 ? u"le falta la tabla "_s : u"le faltan las tablas "_s) + lista +
           u".\r\rBase de datos: "_s + IdentidadBase::actual().describir() +
           u".\r\r¿Desea elegir otra base de datos? Si responde «No», el programa termina."_s;
}

// Opens the connection as OpenServerADODB does, but checks the tables before the administrator
// test reads ta_usuarios: a wrong database is said once, naming what it lacks, instead of a
// failure for every table the start-up reads. The operator may choose another database in the
// access dialog (as often as needed) or end the program.
void AbrirBaseComprobada(bool pedirParametros, const QString& conexion) {
    DB_Dll& d = db();
    d.OpenServerADODB(pedirParametros, 3, conexion, false);
    d.gEsAdmin = false;
    while (d.gOpenFlag && d.Cnn().State() == ado::adStateOpen) {
        QStringList faltan;
        for (const TablaNecesaria& t : kTablasNecesarias)
            if (!d.ExisteTablaDB(t.nombre)) faltan << t.nombre + u" ("_s + t.contenido + u')';
        if (faltan.isEmpty()) {
            d.ValidarAdministrador();
            return;
        }
        if (ui::operador().MsgBox(PreguntaTablasQueFaltan(faltan), ui::vbYesNo | ui::vbExclamation) != ui::vbYes) {
            d.gOpenFlag = false;
            return;
        }
        d.Cnn().Close();
        d.OpenServerADODB(true, 3, {}, false);
        d.gEsAdmin = false;
    }
}

}  // namespace

QString CarpetaAplicacion() { return utilidades().RutaConBarra(Aplicacion::carpetaPrograma()); }

QString ProblemaDeLaCarpeta() {
    const QString carpeta = qEnvironmentVariable("RUBRO_CARPETA");
    if (carpeta.isEmpty()) return {};
    const QFileInfo info(carpeta);
    if (!info.exists())
        return u"La carpeta de la aplicación «"_s + carpeta + u"» (RUBRO_CARPETA) no existe: créela o indique otra."_s;
    if (!info.isDir()) return u"RUBRO_CARPETA indica «"_s + carpeta + u"», que no es una carpeta."_s;
    return {};
}

void IniciarSistema(const Arranque& arranque) {
    ModGlobal& g = modGlobal();
    DB_Dll& d = db();
    QString carpeta, cadena, servidor, baseDatos, usuario, contrasena, conexion;

    vb::Steps pasos{
        [&] { carpeta = arranque.carpeta.isEmpty() ? CarpetaAplicacion() : arranque.carpeta; },
        [&] {
            g.gColorLetra = 0;
            g.gColorFondo = 0xFFFFFF;
        },
        [&] { cadena = arranque.cadena; },
        [&] {
            Identidad id;
            g.gSeccionIni = vb::UCase(id.PrimerIdentificador()) + u"|"_s + vb::UCase(id.SegundoIdentificador());
        },
        [&] {
            g.gFlatToolbars =
                vb::Val(ArchivoIni().LeerValor(u"CN000pr.INI"_s, g.gSeccionIni, u"FlatToolbars"_s, u"1"_s));
        },
        [&] {
            const ParametrosInicio p = LeerParametros(cadena);
            g.gParametroAdicional = p.parametroAdicional;
            g.gMenu = p.menu;
            servidor = p.servidor;
            baseDatos = p.baseDatos;
            usuario = p.usuario;
            contrasena = arranque.contrasena.value_or(p.contrasena);
            g.gUsuarioLogeado = p.usuarioLogeado;
            g.gCaja = p.caja;
        },
        [&] {
            conexion.clear();
            if (!vb::Trim(servidor).isEmpty() && servidor.startsWith(u'#')) {
                servidor = servidor.mid(1);
                conexion = u"Provider=OraOLEDB.Oracle.1;"_s + ado::ConnectionText::item(u"Data Source"_s, baseDatos) +
                           ado::ConnectionText::item(u"User Id"_s, usuario) +
                           ado::ConnectionText::item(u"Password"_s, contrasena);
            }
        },
        [&] {
            d.gUsuario = usuario;
            d.gDbName = baseDatos;
            d.gUserPassWord = contrasena;
            d.gServidor = ExtraerServidor(servidor);
        },
        [&] {
            if (arranque.comprobarTablas)
                AbrirBaseComprobada(vb::Trim(servidor).isEmpty(), conexion);
            else
                d.OpenServerADODB(vb::Trim(servidor).isEmpty(), 3, conexion, true);
        },
        [&] {
            if (!d.gOpenFlag) throw FinDelPrograma{2};
        },
        [&] { g.gUsuarioLogeado = d.gUsuario; },
        [&] { d.Cnn().setCommandTimeout(360); },
        [&] { d.Cnn().setDefaultDatabase(d.gDbName); },
        [&] { Aplicacion().setRutaAplicacion(carpeta); },
        [&] { clsCons3().gConnString = d.gConnString; },
        [&] { clsCons3().gUsarMascarasConsultas = true; },
        [&] { clsCons3().gRutaMascaraConsultas = carpeta + u"consultas.vlm"_s; },
        [&] {
            if (!QFileInfo::exists(clsCons3().gRutaMascaraConsultas)) EscribirCatalogo();
        },
        [&] {
            if (!d.gDbName.isEmpty()) CargarConfiguracion(carpeta);
        },
    };
    pasos.run([&](const vb::Error& e) -> int {
        if (e.number() == vb::err::InvalidProcedureCall) return vb::kNext;
        // Read as the trap always did: with an empty error list this read fails and the
        // failure goes on to the window's load event.
        (void)d.Cnn().Errors().Item(0).NativeError;
        return 0;
    });
}
