# Compiles every core header on its own after <windows.h>, as a backend on the Win32 API would
# include it: proof that no name of the core is taken by a Win32 macro, and that inside
# namespace platform the Win32 types are still Win32's own.
file(GLOB core_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/sim/*.h)
# The Win32-named layer is the one header made to never meet <windows.h>.
list(REMOVE_ITEM core_headers platform/win32_api.h)
set(checks)
foreach(header ${core_headers})
  string(MAKE_C_IDENTIFIER ${header} name)
  set(check ${PROJECT_BINARY_DIR}/header_check/${name}.cpp)
  file(CONFIGURE OUTPUT ${check} @ONLY CONTENT [[
#include <windows.h>
#include "@header@"
#include <type_traits>
namespace platform {
static_assert(std::is_same_v<HWND, ::HWND> && std::is_same_v<HDC, ::HDC> &&
              std::is_same_v<HRGN, ::HRGN> && std::is_same_v<RGNDATAHEADER, ::RGNDATAHEADER>);
}
]])
  list(APPEND checks ${check})
endforeach()
add_library(gorotta_core_headers OBJECT ${checks})
target_include_directories(gorotta_core_headers PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(gorotta_core_headers PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
