#include "app/IniciarSistema.h"

#include "app/catalogo.h"
#include "app/fin_programa.h"
#include "app/parametros.h"
#include "component/aplicacion.h"
#include "component/archivo_ini.h"
#include "component/identidad.h"
#include "component/utilidades.h"
#include "config/ModGlobal.h"
#include "db/DB_Dll.h"
#include "lookup/Lib_ClsCons3.h"
#include "vb/steps.h"
#include "vb/text.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

QString CarpetaAplicacion() { return utilidades().RutaConBarra(Aplicacion::carpetaPrograma()); }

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
        [&] { d.OpenServerADODB(vb::Trim(servidor).isEmpty(), 3, conexion, true); },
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
