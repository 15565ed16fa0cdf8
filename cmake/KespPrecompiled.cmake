# Headers that most sources parse (Qt's, GoogleTest's, the standard library's) are compiled once for a host
# target and taken over by the targets built with the same flags: the same kind of target (a library's -fPIC
# and a program's -fPIE may not share one) and no macro defined differently. Off by default under a compiler
# launcher such as ccache, which does not cache a source that uses one.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(kesp_pch_default OFF)
else()
  set(kesp_pch_default ON)
endif()
option(KESP_PCH "Precompile the Qt, GoogleTest and standard headers that most sources include" ${kesp_pch_default})

set(KESP_STD_PCH <algorithm> <cstdint> <filesystem> <functional> <memory> <optional> <string> <string_view>
                 <vector>)
set(KESP_QT_PCH ${KESP_STD_PCH} <QApplication> <QColor> <QImage> <QPainter> <QPixmap> <QString> <QWidget>)
set(KESP_TEST_PCH ${KESP_STD_PCH} <gtest/gtest.h>)
set(KESP_QT_TEST_PCH ${KESP_QT_PCH} <gtest/gtest.h> <QHeaderView> <QLineEdit> <QScrollBar> <QTest>)

# kesp_precompile(HOST HEADERS headers... [SHARED_WITH targets...]): HOST's headers, reused by the others
# that exist in this configuration.
function(kesp_precompile host)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;SHARED_WITH")
  if(NOT KESP_PCH)
    return()
  endif()
  target_precompile_headers(${host} PRIVATE ${arg_HEADERS})
  foreach(target IN LISTS arg_SHARED_WITH)
    if(TARGET ${target})
      target_precompile_headers(${target} REUSE_FROM ${host})
    endif()
  endforeach()
endfunction()
