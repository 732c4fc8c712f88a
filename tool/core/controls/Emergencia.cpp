// The emergency panel `Emergencia`: opened over Panel1 and Memo1 for an emergency unit.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection EmergenciaControls() {
  return {
      Hidden(GroupBox("Emergencia", "TForm1", "Emergency Parameters", {4, 32, 640, 500})),
  };
}

}  // namespace tool::core
