#include "ui/ListItem.h"

#include "ui/ItemScriptBinding.h"

namespace QOR {

// Every list holds a reference, so an item that reaches this point has no owner.
ListItem::~ListItem() { ItemScriptBinding<ListItem>::Forget(this); }

}  // namespace QOR
