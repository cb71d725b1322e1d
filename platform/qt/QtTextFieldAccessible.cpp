#include "platform/qt/QtTextFieldAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include "platform/qt/QtTextField.h"

namespace {

// Screen readers see the field as editable text named by its label, and read its text, caret and
// selection as they read QLineEdit's.
class AccessibleTextField : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleTextField(QtTextField* field)
      : QAccessibleWidget(field, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Value ? Field().text() : QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Field().isReadOnly();
    state.readOnly = Field().isReadOnly();
    state.selectableText = true;
    return state;
  }

  void selection(int index, int* start, int* end) const override {
    const bool selected = index == 0 && Field().hasSelectedText();
    *start = selected ? Field().selectionStart() : 0;
    *end = selected ? Field().selectionEnd() : 0;
  }
  int selectionCount() const override { return Field().hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Field().deselect(); }
  void setSelection(int, int start, int end) override { Field().setSelection(start, end - start); }
  int cursorPosition() const override { return Field().cursorPosition(); }
  void setCursorPosition(int position) override { Field().setCursorPosition(position); }
  QString text(int start, int end) const override { return Field().text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Field().text().size()); }
  QRect characterRect(int offset) const override {
    const QRect rect = Field().characterRect(offset);
    return rect.isEmpty() ? rect : rect.translated(Field().mapToGlobal(QPoint(0, 0)));
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Field().cursorPositionAt(Field().mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int end) override {
    Field().setCursorPosition(end);
    Field().setCursorPosition(start);
  }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return QString();
  }

 private:
  QtTextField& Field() const { return static_cast<QtTextField&>(*widget()); }
};

QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  auto* field = qobject_cast<QtTextField*>(object);
  return field ? new AccessibleTextField(field) : nullptr;
}

// Once for each application object: its destruction clears the factories. The field's use of the
// announcer below links this file in, and with it the factory.
void InstallAccessibleFactory() { QAccessible::installFactory(AccessibleFor); }
Q_COREAPP_STARTUP_FUNCTION(InstallAccessibleFactory)

template <class Event, class... Details>
void Announce(QObject* field, Details... details) {
  Event event(field, details...);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void TextFieldAnnouncer::TextSet(const QString& before, const QString& after) const {
  if (!QAccessible::isActive()) return;
  if (before.isEmpty()) {
    Announce<QAccessibleTextInsertEvent>(field_, 0, after);
  } else if (after.isEmpty()) {
    Announce<QAccessibleTextRemoveEvent>(field_, 0, before);
  } else {
    Announce<QAccessibleTextUpdateEvent>(field_, 0, before, after);
  }
}

void TextFieldAnnouncer::Edited(qsizetype position, const QString& removed,
                                const QString& inserted) const {
  if (!QAccessible::isActive()) return;
  const int at = static_cast<int>(position);
  if (!removed.isEmpty()) Announce<QAccessibleTextRemoveEvent>(field_, at, removed);
  if (!inserted.isEmpty()) Announce<QAccessibleTextInsertEvent>(field_, at, inserted);
}

void TextFieldAnnouncer::CaretAndSelection(const EditBuffer& buffer) {
  const std::pair<qsizetype, qsizetype> selection =
      buffer.HasSelection() ? std::pair(buffer.SelectionStart(), buffer.SelectionEnd())
                            : std::pair(qsizetype{-1}, qsizetype{-1});
  const bool selectionChanged = selection != selection_;
  const bool caretMoved = buffer.Caret() != caret_ && !buffer.HasSelection();
  selection_ = selection;
  caret_ = buffer.Caret();
  if (!QAccessible::isActive()) return;
  const int caret = static_cast<int>(caret_);
  if (selectionChanged) {
    QAccessibleTextSelectionEvent event(field_, static_cast<int>(selection.first),
                                        static_cast<int>(selection.second));
    event.setCursorPosition(caret);
    QAccessible::updateAccessibility(&event);
  }
  if (caretMoved) Announce<QAccessibleTextCursorEvent>(field_, caret);
}
