# Install rules and the Debian package (make paquete).
include(GNUInstallDirs)

install(TARGETS rubro rubro-sql rubro-consulta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/rubro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/rubro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES demo/contabilidad.sql demo/consultas.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/rubro/demo)

# Manual pages, compressed as Debian wants them.
file(GLOB manuales CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/*.1)
foreach(pagina ${manuales})
    get_filename_component(nombre ${pagina} NAME)
    set(comprimida ${CMAKE_BINARY_DIR}/packaging/${nombre}.gz)
    add_custom_command(OUTPUT ${comprimida}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND gzip -9n -c ${pagina} > ${comprimida}
        DEPENDS ${pagina} VERBATIM)
    list(APPEND manuales_gz ${comprimida})
endforeach()
set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(documentacion ALL DEPENDS ${manuales_gz} ${changelog_gz})
install(FILES ${manuales_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rubro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rubro)
set(CPACK_PACKAGE_VERSION 0.9.0)
set(CPACK_PACKAGE_CONTACT "Equipo Rubro <equipo@rubro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "acorta los códigos del plan de cuentas de una base contable")
# The extended description; CPack puts the summary above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Rubro modifica la tabla MA_CUENTAS de una base de datos contable de
SQL Server, Oracle o SQLite: cada código de cinco o más caracteres pierde
su tercer y su cuarto carácter, de modo que la cuenta Rubro pasa de tres
dígitos a uno. La modificación se ve antes de hacerla y se hace entera o
no se hace.
.
Incluye rubro-sql, que muestra las sentencias que la biblioteca de acceso
envía a la base de datos, y rubro-consulta, que abre cualquier consulta de
la biblioteca.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies from the Debian packages of the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (file chooser, standard buttons) in Spanish.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
