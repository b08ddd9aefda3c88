// The start-up parameter string.
#include "app/parametros.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Parametros, LecturaDeClaves) {
    struct Caso {
        QString cadena;
        QString clave;
        QString ausente;
        QString esperado;
    };
    // Keys match whatever their case and values are trimmed; each '=' after the key's own is
    // dropped, so a=b=c reads abc; a missing key gives the default but an empty value stays empty;
    // the first occurrence of the text wins, so @Usuario found inside an earlier @UsuarioLogeado
    // reads Logeadopepe.
    const Caso casos[] = {
        {u"@Server=SRV01;@DbName=GESTION;@Usuario=ana;@Caja=2;"_s, u"@Server"_s, {}, u"SRV01"_s},
        {u"@server=SRV01; @dbname= GESTION ;"_s, u"@DbName"_s, {}, u"GESTION"_s},
        {u"@server=SRV01; @dbname= GESTION ;"_s, u"@Server"_s, {}, u"SRV01"_s},
        {u"@Password=a=b=c;"_s, u"@Password"_s, {}, u"abc"_s},
        {u"@Server=X;"_s, u"@Caja"_s, u"1"_s, u"1"_s},
        {u"@Caja=;"_s, u"@Caja"_s, u"1"_s, QString()},
        {u"@UsuarioLogeado=pepe;@Usuario=ana;"_s, u"@Usuario"_s, {}, u"Logeadopepe"_s},
        {u"@Usuario=ana;@UsuarioLogeado=pepe;"_s, u"@UsuarioLogeado"_s, {}, u"pepe"_s},
        // No ";" after the key: the value runs to the end of the text, never cut short.
        {u"@Server=SERVIDOR-MUY-LARGO"_s, u"@Server"_s, {}, u"SERVIDOR-MUY-LARGO"_s},
        {u"texto libre @menu=3; mas texto"_s, u"@Menu"_s, {}, u"3"_s},
        {QString(), u"@Server"_s, {}, QString()},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(LeerParametro(c.cadena, c.clave, c.ausente), c.esperado)
            << c.cadena.toStdString() << " / " << c.clave.toStdString();
}

TEST(Parametros, LasOchoClavesYElServidor) {
    const ParametrosInicio p =
        LeerParametros(u"@Server=#ORCL;@DbName=GESTION;@Usuario=ana;@Password=x;@Menu=m;@ParametroAdicional=pa;"_s);
    // Absent keys fall back, caja to 1 and the logged-in user to empty, while the server is kept
    // as given, # included.
    EXPECT_EQ(p.servidor, u"#ORCL"_s);
    EXPECT_EQ(p.caja, u"1"_s);
    EXPECT_EQ(p.parametroAdicional, u"pa"_s);
    EXPECT_EQ(p.usuarioLogeado, QString());
    // ExtraerServidor drops a tcp/ prefix and a :port suffix; empty text stays empty.
    for (auto [texto, esperado] : {std::pair{u"tcp/SRV01:1433"_s, u"SRV01"_s}, std::pair{u"SRV01:1433"_s, u"SRV01"_s},
                                   std::pair{u"SRV01"_s, u"SRV01"_s}, std::pair{QString(), QString()}})
        EXPECT_EQ(ExtraerServidor(texto), esperado);
}
