// it.h: the C++ object interface, every public class in one include.
#ifndef TSN_IT_H
#define TSN_IT_H

#include "itconnection.h"
#include "itcontainer.h"
#include "itcursor.h"
#include "itessential.h"
#include "iterrmgr.h"
#include "itfactory.h"
#include "itimpl.h"
#include "itint8.h"
#include "itlargeobj.h"
#include "itlocale.h"
#include "itnamelist.h"
#include "itobject.h"
#include "itquery.h"
#include "itroutine.h"
#include "itrow.h"
#include "itset.h"
#include "itstatement.h"
#include "itstring.h"
#include "ittypeinfo.h"
#include "itvalue.h"

#endif // TSN_IT_H
