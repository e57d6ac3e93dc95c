#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"

namespace qm {

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

std::string PlaceholderTextView::text() const {
    return toPlainText().toStdString();
}

} // namespace qm
