// The store: construction, initial values, release, index and attributes.
#include "exchange/JwwGaibu.h"

namespace {

constexpr size_t kLayers = size_t{kLayerGroups} * kLayersPerGroup;

// Empties a list and gives its storage back.
template <class T>
void Release(std::vector<T>& list) {
  std::vector<T>().swap(list);
}
void Release(TReplyLines& lines) { lines.clear(); }

}  // namespace

TJGdata::TJGdata() {
  // Member initialisers give every field zero or its declared value; RGB is
  // zeroed here once and DataInit never touches it again.
  RGB.fill(0);
  DataInit();
}

TJGdata::~TJGdata() { DataFree(); }

void TJGdata::DataInit() {
  MojiCode = false;
  Jikukaku = 0;
  ZumenFile.clear();
  LGrpScale.fill(1.0);
  ZumenXsize = 1189.0;
  ZumenYsize = 841.0;
  Mojisyu[0] = TJwwMojisyu{};
  for (size_t k = 1; k < Mojisyu.size(); ++k) Mojisyu[k] = TJwwMojisyu{3.0, 3.0, 0.0, 2};
  Zusun = false;
  AreaX1 = AreaY1 = AreaX2 = AreaY2 = 0;
  CurLGrp = 0;
  CurLay = 0;
  CurCol = 1;
  CurLtp = 1;
  CurWid = 0;
  CurMjs = 1;
  CurMjsW = 2.0;
  CurMjsH = 2.0;
  CurMjsD = 0.0;
  CurMjsC = 1;
  CurFont.clear();

  LGrpStat.assign(kLayerGroups, 0);
  LGrpName.assign(kLayerGroups, std::u16string());
  LayStat.assign(kLayers, 0);
  LayName.assign(kLayers, std::u16string());

  IPoints.assign(kMaxPointNumber + 1, TJwwIndPoint{});  // entry 0 never written
  IPointN = 0;
  WidF = false;

  // The private state at its declared starting values (S_Init resets the
  // first two groups alone).
  w_Flg = ForceFlags{};
  w_Set = WorkingSettings{};
  w_Next = NextEntity{};
  w_Read = ReadGroups{};

  EntSunLine = TJwwEntLine{};
  EntSunLine.att = TJwwEntAttr{0, 0, 0, 1, 1, 0, 0};
  EntSunLine.x2 = 1.0;

  EntN = 0;
  EntNo.clear();
  EntLineN = 0;
  EntLine.clear();
  EntCircN = 0;
  EntCirc.clear();
  EntArcN = 0;
  EntArc.clear();
  EntTextN = 0;
  EntText.clear();
  EntPntN = 0;
  EntPnt.clear();
  EntMarkN = 0;
  EntMark.clear();
  EntDimN = 0;
  EntDim.clear();
  EntBlkN = 0;
  EntBlk.clear();
  EntSld2N = 0;
  EntSld2.clear();
  EntSld3N = 0;
  EntSld3.clear();
  EntSld4N = 0;
  EntSld4.clear();
  EntSldCN = 0;
  EntSldC.clear();
  EntSldEN = 0;
  EntSldE.clear();
  EntSldON = 0;
  EntSldO.clear();
  EntSldGN = 0;
  EntSldG.clear();
  t_MemN = 0;
  t_Mem.clear();
  t_PLineN = 0;
  t_PLine.clear();
  aCol = 0;
  aSCol = 0;
}

void TJGdata::DataFree() {
  Release(EntNo);
  Release(EntLine);
  Release(EntCirc);
  Release(EntArc);
  Release(EntText);
  Release(EntPnt);
  Release(EntMark);
  Release(EntDim);
  Release(EntBlk);
  Release(EntSld2);
  Release(EntSld3);
  Release(EntSld4);
  Release(EntSldC);
  Release(EntSldE);
  Release(EntSldO);
  Release(EntSldG);
  Release(IPoints);
  Release(LGrpStat);
  Release(LGrpName);
  Release(LayStat);
  Release(LayName);
  Release(t_Mem);
  Release(t_PLine);
}

void TJGdata::StopJwwGaibu() {
  t_MemN = 0;
  Release(t_Mem);
}

void TJGdata::SetEntNo(int32_t a_yn, int32_t a_no) {
  ++EntN;
  GrowList(EntNo, EntN);
  EntNo[static_cast<size_t>(EntN) - 1] = TJwwEntNo{a_yn, a_no};
}

void TJGdata::SetEntAttr(TJwwEntAttr& at) {
  at.IPNo = w_Next.IPNo;
  at.LGrp = w_Set.LGrp;
  at.Lay = w_Set.Lay;
  at.Col = w_Set.Col;
  at.Ltp = w_Set.Ltp;
  at.Wid = w_Set.Wid;
  at.Attr = w_Next.Attr;
}

void TJGdata::CopyEntAttr(TJwwEntAttr& a1, const TJwwEntAttr& a2) { a1 = a2; }

// Appends a zero-filled record of kind `yn` with its index entry and the
// working attributes, growing the list in blocks of 1000. Used by the reader
// for entity lines and by the adders.
template <class T>
T& TJGdata::AddEntity(std::vector<T>& list, int32_t& count, int32_t yn) {
  SetEntNo(yn, count);
  ++count;
  GrowList(list, count);
  T& r = list[static_cast<size_t>(count) - 1];
  r = T{};
  SetEntAttr(r.att);
  return r;
}

template TJwwEntLine& TJGdata::AddEntity(std::vector<TJwwEntLine>&, int32_t&, int32_t);
template TJwwEntCircle& TJGdata::AddEntity(std::vector<TJwwEntCircle>&, int32_t&, int32_t);
template TJwwEntArc& TJGdata::AddEntity(std::vector<TJwwEntArc>&, int32_t&, int32_t);
template TJwwEntText& TJGdata::AddEntity(std::vector<TJwwEntText>&, int32_t&, int32_t);
template TJwwEntPnt& TJGdata::AddEntity(std::vector<TJwwEntPnt>&, int32_t&, int32_t);
template TJwwEntMark& TJGdata::AddEntity(std::vector<TJwwEntMark>&, int32_t&, int32_t);
template TJwwEntDim& TJGdata::AddEntity(std::vector<TJwwEntDim>&, int32_t&, int32_t);
template TJwwEntBlk& TJGdata::AddEntity(std::vector<TJwwEntBlk>&, int32_t&, int32_t);
template TJwwEntSld2& TJGdata::AddEntity(std::vector<TJwwEntSld2>&, int32_t&, int32_t);
template TJwwEntSld3& TJGdata::AddEntity(std::vector<TJwwEntSld3>&, int32_t&, int32_t);
template TJwwEntSld4& TJGdata::AddEntity(std::vector<TJwwEntSld4>&, int32_t&, int32_t);
template TJwwEntSldC& TJGdata::AddEntity(std::vector<TJwwEntSldC>&, int32_t&, int32_t);
template TJwwEntSldD& TJGdata::AddEntity(std::vector<TJwwEntSldD>&, int32_t&, int32_t);
