#pragma once
// A control's identifier is its row in its window's table plus 100. The two
// windows' identifiers overlap: an identifier means a control only together
// with its window's table.

// Main window, table RES.
constexpr int ID_SUMO = 102;  // the label "Diskstokejo", not the prefix field
constexpr int ID_KATEG = 103;
constexpr int ID_NOMBRO = 105;
constexpr int ID_DEMANDO = 107;
constexpr int ID_RESP1BONA = 109;
constexpr int ID_RESP2BONA = 110;
constexpr int ID_RESP3BONA = 111;
constexpr int ID_RESPONDO1 = 112;
constexpr int ID_RESPONDO2 = 113;
constexpr int ID_RESPONDO3 = 114;
constexpr int ID_REGISTRU = 115;
constexpr int ID_SERCHU = 116;
constexpr int ID_FORVISHU = 117;
constexpr int ID_SEKVANTA = 118;
constexpr int ID_ANTAUA = 119;
constexpr int ID_TKATEG = 121;
constexpr int ID_TNOMBRO = 123;
constexpr int ID_TDEMANDO = 125;
constexpr int ID_TRESP1BONA = 127;
constexpr int ID_TRESP2BONA = 128;
constexpr int ID_TRESP3BONA = 129;
constexpr int ID_TRESPONDO1 = 130;
constexpr int ID_TRESPONDO2 = 131;
constexpr int ID_TRESPONDO3 = 132;
constexpr int ID_LEGU = 136;
constexpr int ID_SNDTD = 137;
constexpr int ID_SNRTD = 138;
constexpr int ID_SNDTR = 139;
constexpr int ID_SNRTR = 140;
constexpr int ID_HELPU = 141;
constexpr int ID_KREULISTON = 142;
constexpr int ID_LEGULISTON = 143;
constexpr int ID_DISKSTOKEJO = 144;
constexpr int ID_SHANGHU = 145;
constexpr int ID_AUTOFORVISHO = 146;
constexpr int ID_LISTO = 147;

// List window, table RESLISTO.
constexpr int ID_LIST = 101;
constexpr int ID_MONTRU = 102;
constexpr int ID_FERMU = 103;
