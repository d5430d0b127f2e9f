#pragma once
// The banner strip's six pictures, one per page the Navigation bar leads to: the controller picks
// one, each window paints it.
namespace kestrova::window_logic {

enum class Banner { Start, Single, List, Shop, Settings, Help };

}  // namespace kestrova::window_logic
