// The log view's list as Qt sees it.
#pragma once

#include "app/log_list.h"

class QAbstractItemModel;

// The model that the list's view shows.
QAbstractItemModel* LogListModel(const CLogList& list);
