// The page moves.html as a template (view/page/moves_page.html, built into
// the program): @TITLE@, @META@ and @DATA@ are filled in by MoveReport::Html.
#pragma once

namespace view {
extern const char kMovesPageTemplate[];
}  // namespace view
