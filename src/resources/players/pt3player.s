| PT3 replay routine for the 68000 (Atari ST, SNDH). The PT3 module follows
| the routine directly; everything is addressed relative to the program
| counter, so the routine runs wherever the file is loaded.
|
| Playback follows the editor's pattern interpreter exactly. The module is
| never changed: INIT turns what the play call reads every tick into a form
| the 68000 reads fast (the module's words are little-endian and may sit at
| odd addresses):
|   - samples as 8-byte tick records, each with the displacement to the
|     record of the next tick (the sample's loop already resolved), so a
|     tick never compares positions;
|   - ornaments as entries of the step and the displacement to the next
|     position's entry (the loop already resolved);
|   - a 256-entry note table that clamps the ornament sum, a volume table
|     that clamps the amplitude slide and carries the envelope bit;
|   - the position list as the absolute addresses of the three streams.
| The chip registers are kept as an image of (register, value) pairs that
| MOVEP writes two registers at a time; the chip is mirrored every 4 bytes.
| A channel's tick is plain when it sounds with no slide and no vibrato (one
| long of its variables is 0): it then runs straight through; anything else,
| and every tick's rarer cases, run out of line (text subsection 1, before
| the variables). Conditional branches are written jbCC, which the
| assembler makes short wherever it can (a short branch not taken is 4
| cycles faster; a plain bCC stays long).
|
| Pattern streams are decoded ahead of playback, through a 256-entry jump
| table, into a queue of line records (a channel's group: what it sets, the
| new sample and ornament positions already worked out); the line applies
| its record at once. Decoding depends only on the streams, so it runs up to
| QLINES lines ahead, a few pattern bytes a call: most between lines, more
| the emptier the queue is. A heavy line (a pattern start, where every stream
| sets everything again) is then spread over the calls before it.

        .text
        .globl  start
start:  bra.w   init
        bra.w   exit
        bra.w   play
        .ascii  "SNDH"
        .ascii  "HDNS"

| PT3 header offsets
        .equ    H_TABLE, 99
        .equ    H_SPEED, 100
        .equ    H_LOOP, 102
        .equ    H_PATS, 103
        .equ    H_SMPS, 105
        .equ    H_ORNS, 169
        .equ    H_POSNS, 201

| Sample tick record (8 bytes), read in this order
        .equ    R_FLAGS, 0      | RF_* bits
        .equ    R_SHIFT, 1      | noise or envelope offset, signed
        .equ    R_TONE, 2       | tone shift
        .equ    R_AMP, 4        | amplitude, + EA_TICK when the envelope is enabled
        .equ    R_NEXT, 6       | displacement from here to the next tick's record
        .equ    RECSIZE, 8
        .equ    RF_SLOW, 7      | RF_NONE or RF_RARE (the sign: one test)
        .equ    RF_NONE, 4      | no tick at this position
        .equ    RF_ACC, 6       | noise or envelope accumulation
        .equ    RF_TACC, 5      | tone accumulation
        .equ    RF_ENV, 3       | envelope offset (noise off: channel A's mixer bit)
        .equ    RF_SLIDE, 2     | amplitude slide
        .equ    RF_UP, 1        | ... upwards
        .equ    RF_TONEOFF, 0   | channel A's mixer bit
        .equ    RF_MIXER, 1<<RF_ENV+1<<RF_TONEOFF
        .equ    RF_RARE, 1<<RF_TACC+1<<RF_SLIDE+1<<RF_ACC

| Index of the volume table: amplitude + slide + 16 (1..46, never negative),
| + EA_TICK when the tick enables the envelope, + EA_CHAN when the channel
| has it on, + volume * 256.
        .equ    EA_TICK, 64
        .equ    EA_CHAN, 128
        .equ    VOLTSIZE, 4096

| Sample block: length word, then records for positions -1 (stands for 255)
| to the length (stands for every position past the end); at most 64 ticks.
        .equ    SB_LEN, -10     | from the record of position 0
        .equ    SBSIZE, 2+66*RECSIZE
        .equ    SBEMPTY, 2+2*RECSIZE    | the empty sample's
| Ornament block: loop entry address, length word, then entries (step word,
| displacement from there to the next position's entry, the loop already
| resolved) for positions -1 (255) to 255.
        .equ    OB_LOOP, -10    | from the entry of position 0
        .equ    OB_LEN, -6
        .equ    OBSIZE, 6+257*4

| Channel variables, from A4 (or A6 + V_CHn); the decoder's own are marked.
        .equ    C_STRM, 0       | decoder: byte stream of the pattern
        .equ    C_TPTR, 4       | record of the current sample position; with
        .equ    C_OPTR, 8       | the entry of the current ornament position
        .equ    C_UNUSED, 12    | (a restart's MOVEM runs on over it)
        .equ    C_MODE, 16      | 0, OFF, TSCNT, CURONOFF: all 0 for a plain
        .equ    C_OFF, 17       | tick; OFF: silent (a release, a vibrato's
        .equ    C_TSCNT, 18     | silence); TSCNT and CURONOFF tested as one
        .equ    C_CURONOFF, 19  | word; 16..31 are cleared by a restart
        .equ    C_AMPSL, 20     | amplitude slide, a word
        .equ    C_NOISL, 22
        .equ    C_ENVSL, 23
        .equ    C_CURTS, 24     | accumulated tone slide
        .equ    C_TACC, 26      | kept sample tone shift
        .equ    C_TOFS, 28      | TACC + CURTS, kept with them: one add a tick
        .equ    C_TSSTEP, 30
        .equ    C_TDELTA, 32    | portamento: target period minus start period
        .equ    C_AVB, 34       | volume table index: volume, EA_CHAN + 16
        .equ    C_NOTE, 36
        .equ    C_SLTO, 37
        .equ    C_TSDLY, 38
        .equ    C_TSTYPE, 39
        .equ    C_ONOFF, 40
        .equ    C_OFFON, 41
        .equ    C_CNT, 42       | decoder: lines left before the next group
        .equ    C_SKIP, 43      | decoder
        .equ    C_PORN, 44      | decoder: the stream's ornament number x 4
        .equ    C_DFREE, 46     | (unused)
        .equ    C_ORNB, 50      | decoder: entry of position 0 of the ornament
        .equ    C_SMPB, 54      | decoder: record of position 0 of the sample
        .equ    CHS, 58

| A channel's group decoded ahead (from A3); QLINES lines of three.
| The decoder keeps the channel's sample and ornament, so the record holds
| the new sample and ornament positions themselves.
        .equ    G_TPTR, 0       | sample position (GF_TPTR)
        .equ    G_OPTR, 4       | ornament position (GF_OPTR)
        .equ    G_UNUSED, 8
        .equ    G_ENVP, 12      | envelope period
        .equ    G_P2, 14        | command step
        .equ    G_FL, 16        | GF_* bits; 0: no group
        .equ    G_FREE, 17      | (unused)
        .equ    G_NOTE, 19      | -1: a release
        .equ    G_ENVT, 20      | envelope type: -1 off
        .equ    G_P1, 21        | command parameter
        .equ    G_VOL, 22
        .equ    G_NOISE, 23
        .equ    G_CMDH, 24      | the command's routine (0: none)
        .equ    GF_RESTART, 7   | a note or a release
        .equ    GF_NOTE, 6
        .equ    GF_TPTR, 5
        .equ    GF_OPTR, 4
        .equ    GF_GROUP, 3     | (clear in a restart: a portamento)
        .equ    GF_VOL, 2
        .equ    GF_NOISE, 1
        .equ    GF_ENV, 0
        .equ    GSIZE, 28
        .equ    QSLOT, 3*GSIZE
        .equ    QLINES, 32
| Decoding per call, in units of a pattern byte read (a group's end counts
| QGROUP, a channel with no group on the line QNONE, a line's end one; an
| empty line costs about as much as a short group): (QLINES - waiting) >>
| QSHIFT, at most QCAP,
| between lines; QLOW - waiting - QRESTART per restart it played, in a line
| call. A group can stop in the middle.
        .equ    QSHIFT, 1
        .equ    QCAP, 8
        .equ    QGROUP, 4
        .equ    QNONE, 1
        .equ    QLOW, 10
        .equ    QRESTART, 3     | (as the line works it out)

| Variables, from A6
        .equ    V_ORNT, 0       | 16 ornaments: entry of position 0
        .equ    V_SMPT, 64      | 33 samples (32: none): record of position 0
        .equ    V_POSP, 196     | decoder: current position's streams
        .equ    V_LOOPP, 200    | loop position's streams
        .equ    V_ENVBASE, 204  | envelope period of the last envelope line, slid
        .equ    V_CENVDLY, 208  | CENVDLY, ENVDLY cleared as one
        .equ    V_ENVDLY, 209
        .equ    V_ENVADD, 210
        .equ    V_PREVS, 212    | sliding before the group (portamento)
        .equ    V_DELAY, 214
        .equ    V_DCNT, 215
        .equ    V_NOISE, 216
        .equ    V_ADDNOISE, 217
        .equ    V_LEVEL, 218
        .equ    V_SHAPEW, 219
        .equ    V_STOP, 220
        .equ    V_PREVN, 221    | note before the group (portamento)
        .equ    V_IMG, 222      | register image, 7 x (reg, value, reg, value)
        .equ    V_QHEAD, 250    | the next line to play
        .equ    V_QTAIL, 254    | the record being decoded, and its channel
        .equ    V_QCHP, 258
        .equ    V_QCOUNT, 262   | decoded lines waiting
        .equ    V_DSAVE, 264    | a group decoded in part: D3..D7
        .equ    V_DPART, 284    | ... when set
        .equ    V_QLIM, 285     | the lines a decoding run stops at
        .equ    V_DRET, 286     | the decoder called (set), or run as the
        .equ    V_CH0, 288      | play call's end (0: goes on to out)
        .equ    V_CH1, V_CH0+CHS
        .equ    V_CH2, V_CH0+2*CHS
        .equ    V_NOTES, V_CH0+3*CHS    | 256 periods: note + ornament step, clamped
        .equ    V_VOLT, V_NOTES+512
        .equ    V_POSL, V_VOLT+VOLTSIZE | 256 x 3 stream addresses, then 0
        .equ    V_QUEUE, V_POSL+256*12+4    | QLINES line records
        .equ    V_QEND, V_QUEUE+QLINES*QSLOT
        .equ    V_SBLK, V_QEND
        .equ    V_OBLK, V_SBLK+SBEMPTY+32*SBSIZE
        .equ    VARSIZE, V_OBLK+17*OBSIZE

| Register image offsets of the values
        .equ    I_TONEA, 1      | MOVEP.W: R1 at 1, R0 at 3
        .equ    I_TONEB, 5
        .equ    I_TONEC, 9
        .equ    I_ENV, 13       | R12, R11
        .equ    I_AMPA, 17
        .equ    I_NOISE, 19
        .equ    I_AMPB, 21
        .equ    I_MIXER, 23
        .equ    I_SHAPE, 25
        .equ    I_AMPC, 27


        .equ    YM_SELECT, 0xffff8800
        .equ    YM_WRITE, 0xffff8802

| Ornament D3 x 4 to channel A4 (A2 = its first entry).
        .macro  SETORN
        move.l  V_ORNT(a6,d3.w),a2
        move.l  a2,C_ORNB(a4)
        .endm

| ---------------------------------------------------------------- init

init:   movem.l d0-d7/a0-a6,-(sp)
        lea     vars(pc),a6
        move.l  a6,a0
        move.w  #VARSIZE/2-1,d0
1:      clr.w   (a0)+
        dbra    d0,1b
        lea     vars(pc),a5
        add.l   #module-vars,a5
        bsr     levelof
        move.b  d0,V_LEVEL(a6)
        bsr     mkvol
        bsr     mknotes
        bsr     mksmps
        bsr     mkorns
        lea     imgregs(pc),a0          | the register numbers of the image
        lea     V_IMG(a6),a1
        moveq   #13,d0
2:      move.b  (a0)+,(a1)+
        addq.l  #1,a1
        dbra    d0,2b
        move.b  H_SPEED(a5),V_DELAY(a6)
        move.b  #1,V_DCNT(a6)
        st      V_SHAPEW(a6)
        lea     V_CH0(a6),a4
        moveq   #2,d7
3:      move.l  V_SMPT+4(a6),d0         | sample 1, ornament 0, volume 15
        move.l  d0,C_SMPB(a4)
        move.l  d0,C_TPTR(a4)
        moveq   #0,d3
        SETORN
        move.l  a2,C_OPTR(a4)
        move.w  #15*256+16,C_AVB(a4)
        move.b  #1,C_OFF(a4)            | silent until the first note
        lea     CHS(a4),a4
        dbra    d7,3b
        bsr     mkposns
        move.w  #QLINES,V_QCOUNT(a6)    | stopped: nothing to decode
        tst.b   V_STOP(a6)
        jbne    4f
        clr.w   V_QCOUNT(a6)
        move.l  V_POSP(a6),a0
        bsr     setpat
        lea     V_QUEUE(a6),a0
        move.l  a0,V_QHEAD(a6)
        move.l  a0,V_QTAIL(a6)
        lea     V_CH0(a6),a0
        move.l  a0,V_QCHP(a6)
        move.b  #QLINES,V_QLIM(a6)
        st      V_DRET(a6)
5:      move.w  #0x7fff,d2
        bsr     decstep                 | a full queue to start with
        cmp.w   #QLINES,V_QCOUNT(a6)
        jbcs    5b
        clr.b   V_DRET(a6)
4:      movem.l (sp)+,d0-d7/a0-a6
        rts

imgregs:
        .byte   1, 0, 3, 2, 5, 4, 12, 11, 8, 6, 9, 7, 13, 10

| D0 = features level of the module at A5 from its header text:
| "ProTracker 3." and its version digit (0..5 level 0, 7..9 level 2, else
| 1); the native header 1; anything else 0.
levelof:
        lea     pttext(pc),a0
        move.l  a5,a1
        moveq   #12,d0
1:      cmpm.b  (a0)+,(a1)+
        dbne    d0,1b
        jbne    3f
        move.b  13(a5),d1
        moveq   #1,d0
        cmp.b   #'0',d1
        jbcs    2f
        cmp.b   #'9',d1
        jbhi    2f
        cmp.b   #'6',d1
        jbeq    2f
        moveq   #0,d0
        cmp.b   #'6',d1
        jbcs    2f
        moveq   #2,d0
2:      rts
3:      lea     nattext(pc),a0
        move.l  a5,a1
        moveq   #16,d0
4:      cmpm.b  (a0)+,(a1)+
        dbne    d0,4b
        seq     d0
        and.l   #1,d0
        rts

| D0.l = the little-endian word at A0 (any address).
leword: moveq   #0,d0
        move.b  1(a0),d0
        lsl.w   #8,d0
        move.b  (a0),d0
        rts

| The volume table: (volume * clamped amplitude + 7) div 15, with the
| envelope bit where both the tick and the channel enable it.
mkvol:  lea     V_VOLT(a6),a0
        moveq   #0,d1                   | index
1:      move.w  d1,d2
        and.w   #63,d2
        sub.w   #16,d2                  | amplitude + slide
        jbpl    2f
        moveq   #0,d2
2:      cmp.w   #15,d2
        jble    3f
        moveq   #15,d2
3:      move.w  d1,d3
        lsr.w   #8,d3
        and.w   #15,d3
        mulu    d3,d2
        addq.w  #7,d2
        divu    #15,d2
        move.w  d1,d3
        and.w   #EA_TICK+EA_CHAN,d3
        cmp.w   #EA_TICK+EA_CHAN,d3
        jbne    4f
        or.b    #0x10,d2
4:      move.b  d2,(a0)+
        addq.w  #1,d1
        cmp.w   #VOLTSIZE,d1
        jblt    1b
        rts

| The module's note table for every 8-bit sum: 96..127 the highest note,
| 128..255 (negative) the lowest.
mknotes:
        moveq   #0,d0
        move.b  H_TABLE(a5),d0
        cmp.w   #4,d0
        jbls    1f
        moveq   #4,d0
1:      mulu    #192,d0
        lea     notetables(pc),a0
        add.l   d0,a0
        lea     V_NOTES(a6),a1
        moveq   #0,d1
2:      move.w  d1,d2
        cmp.w   #96,d2
        jblt    3f
        moveq   #95,d2
        cmp.w   #128,d1
        jblt    3f
        moveq   #0,d2
3:      add.w   d2,d2
        move.w  (a0,d2.w),(a1)+
        addq.w  #1,d1
        cmp.w   #256,d1
        jblt    2b
        rts

| D0.w = the slot of position D0.b in an instrument of length D3.w: the
| position itself inside the instrument, -1 for 255, the length for any
| other position past the end.
slotof: and.w   #0xff,d0
        cmp.w   d3,d0
        jbcs    1f
        cmp.w   #255,d0
        jbeq    2f
        move.w  d3,d0
1:      rts
2:      moveq   #-1,d0
        rts

| Samples 0..31 as tick records; 32 and the missing ones as an empty sample.
mksmps: lea     V_SBLK(a6),a2
        moveq   #0,d3                   | the empty sample: length 0, loop 0
        moveq   #0,d4
        sub.l   a1,a1
        bsr     mksmp
        move.l  a3,V_SMPT+32*4(a6)
        moveq   #0,d7
1:      move.l  V_SMPT+32*4(a6),a3
        lea     H_SMPS(a5),a0
        add.w   d7,a0
        add.w   d7,a0
        bsr     leword
        tst.w   d0
        jbeq    2f
        lea     (a5,d0.l),a1
        moveq   #0,d4
        move.b  (a1)+,d4                | loop
        moveq   #0,d3
        move.b  (a1)+,d3                | length, at most 64 ticks
        cmp.w   #64,d3
        jbls    11f
        moveq   #64,d3
11:     bsr     mksmp
2:      move.w  d7,d0
        add.w   d0,d0
        add.w   d0,d0
        lea     V_SMPT(a6),a0
        move.l  a3,(a0,d0.w)
        addq.w  #1,d7
        cmp.w   #32,d7
        jblt    1b
        rts

| The sample block at A2 (advanced past it) of length D3, loop D4, ticks at
| A1; A3 = its record of position 0.
mksmp:  movem.l d6-d7,-(sp)
        move.w  d3,(a2)+
        lea     RECSIZE(a2),a3
        move.w  d4,d0                   | D5 = slot of the loop
        bsr     slotof
        move.w  d0,d5
        | position -1 (255): none; then position 0, or the loop when 0 is
        | already past the end
        moveq   #0,d1
        tst.w   d3
        jbne    1f
        move.w  d5,d1
1:      addq.w  #1,d1
        lsl.w   #3,d1
        move.l  a2,a0
        bsr     putrec
        moveq   #0,d6                   | position
2:      cmp.w   d3,d6
        jbcc    5f
        move.w  d6,d7
        lsl.w   #3,d7
        lea     (a3,d7.w),a0
        move.b  (a1)+,d0                | tick bytes 0, 1; tone shift
        move.b  (a1)+,d1
        move.b  1(a1),d2
        lsl.w   #8,d2
        move.b  (a1),d2
        addq.l  #2,a1
        bsr     tickrec
        move.w  d6,d1                   | next: the following tick or the loop
        addq.w  #1,d1
        cmp.w   d3,d1
        jbcs    3f
        move.w  d5,d1
3:      sub.w   d6,d1
        lsl.w   #3,d1
        subq.w  #R_NEXT,d1
        move.w  d1,R_NEXT(a0)
        addq.w  #1,d6
        bra     2b
5:      move.w  d5,d1                   | past the end: none, then the loop
        sub.w   d3,d1
        lsl.w   #3,d1
        move.w  d3,d2
        lsl.w   #3,d2
        lea     (a3,d2.w),a0
        bsr     putrec
        move.w  d3,d0                   | the block as long as the sample
        addq.w  #2,d0
        lsl.w   #3,d0
        lea     (a2,d0.w),a2
        movem.l (sp)+,d6-d7
        rts

| A record with no tick at A0, next displacement D1.
putrec: clr.w   R_TONE(a0)
        move.b  #1<<RF_SLOW+1<<RF_NONE,R_FLAGS(a0)
        clr.b   R_SHIFT(a0)
        clr.w   R_AMP(a0)
        subq.w  #R_NEXT,d1
        move.w  d1,R_NEXT(a0)
        rts

| The record at A0 of tick bytes D0, D1 and tone shift D2.
tickrec:
        move.w  d2,R_TONE(a0)
        moveq   #0,d7                   | flags
        btst    #7,d1
        jbeq    1f
        bset    #RF_ENV,d7
1:      btst    #6,d1
        jbeq    2f
        bset    #RF_TACC,d7
2:      btst    #4,d1
        jbeq    3f
        bset    #RF_TONEOFF,d7
3:      btst    #5,d1
        jbeq    4f
        bset    #RF_ACC,d7
4:      btst    #7,d0
        jbeq    5f
        bset    #RF_SLIDE,d7
5:      btst    #6,d0
        jbeq    6f
        bset    #RF_UP,d7
6:      move.b  d7,d2
        and.b   #RF_RARE,d2
        jbeq    61f
        bset    #RF_SLOW,d7
61:     move.b  d7,R_FLAGS(a0)
        move.b  d0,d7                   | offset: signed 5 bits
        lsr.b   #1,d7
        and.b   #0x1f,d7
        eor.b   #0x10,d7
        sub.b   #0x10,d7
        move.b  d7,R_SHIFT(a0)
        moveq   #15,d7
        and.w   d1,d7
        btst    #0,d0
        jbne    7f
        add.w   #EA_TICK,d7
7:      move.w  d7,R_AMP(a0)
        rts

| Ornaments 0..15 as entries; the missing ones as an empty ornament.
mkorns: lea     V_OBLK(a6),a2
        moveq   #0,d3
        moveq   #0,d4
        sub.l   a1,a1
        bsr     mkorn
        move.l  a3,d6                   | the empty ornament
        moveq   #0,d7
1:      move.l  d6,a3
        lea     H_ORNS(a5),a0
        add.w   d7,a0
        add.w   d7,a0
        bsr     leword
        tst.w   d0
        jbeq    2f
        lea     (a5,d0.l),a1
        moveq   #0,d4
        move.b  (a1)+,d4
        moveq   #0,d3
        move.b  (a1)+,d3
        bsr     mkorn
2:      move.w  d7,d0
        add.w   d0,d0
        add.w   d0,d0
        move.l  a3,V_ORNT(a6,d0.w)
        addq.w  #1,d7
        cmp.w   #16,d7
        jblt    1b
        rts

| The ornament block at A2 (advanced past it) of length D3, loop D4, steps
| at A1; A3 = its entry of position 0.
mkorn:  move.w  d4,d0
        bsr     slotof
        add.w   d0,d0
        add.w   d0,d0
        lea     10(a2),a3
        lea     (a3,d0.w),a0
        move.l  a0,d2                   | D2 = the loop's entry
        move.l  a0,(a2)+
        move.w  d3,(a2)+
        clr.w   (a2)+                   | position -1: no step, then 0, or the
        moveq   #2,d0                   | loop when 0 is past the end
        tst.w   d3
        jbne    1f
        move.l  d2,d0
        sub.l   a2,d0
1:      move.w  d0,(a2)+
        moveq   #0,d5
2:      cmp.w   d3,d5
        jbcc    4f
        moveq   #0,d0
        move.b  (a1)+,d0
        move.w  d0,(a2)+
        moveq   #2,d0                   | the next position, or the loop after
        move.w  d5,d1                   | the last
        addq.w  #1,d1
        cmp.w   d3,d1
        jbcs    3f
        move.l  d2,d0
        sub.l   a2,d0
3:      move.w  d0,(a2)+
        addq.w  #1,d5
        bra     2b
4:      clr.w   (a2)+                   | past the end: no step, then the loop
        move.l  d2,d0
        sub.l   a2,d0
        move.w  d0,(a2)+
        lea     OBSIZE-10(a3),a2
        rts

| The position list as stream addresses; the loop position stays inside the
| list. No positions: the routine stays silent.
mkposns:
        lea     H_PATS(a5),a0
        bsr     leword
        lea     (a5,d0.l),a4            | pattern table
        lea     H_POSNS(a5),a1
        lea     V_POSL(a6),a2
        move.l  a2,V_POSP(a6)
        moveq   #0,d1                   | positions
1:      moveq   #0,d2
        move.b  (a1)+,d2
        cmp.b   #0xff,d2
        jbeq    3f
        add.w   d2,d2
        lea     (a4,d2.w),a0
        moveq   #2,d3
2:      bsr     leword
        addq.l  #2,a0
        lea     (a5,d0.l),a3
        move.l  a3,(a2)+
        dbra    d3,2b
        addq.w  #1,d1
        cmp.w   #256,d1
        jblt    1b
3:      clr.l   (a2)
        tst.w   d1
        jbne    4f
        st      V_STOP(a6)
        rts
4:      moveq   #0,d0
        move.b  H_LOOP(a5),d0
        cmp.w   d1,d0
        jblt    5f
        move.w  d1,d0
        subq.w  #1,d0
5:      mulu    #12,d0
        lea     V_POSL(a6),a0
        add.l   d0,a0
        move.l  a0,V_LOOPP(a6)
        rts

| ---------------------------------------------------------------- exit

exit:   move.b  #8,YM_SELECT.w
        move.b  #0,YM_WRITE.w
        move.b  #9,YM_SELECT.w
        move.b  #0,YM_WRITE.w
        move.b  #10,YM_SELECT.w
        move.b  #0,YM_WRITE.w
        rts

| ---------------------------------------------------------------- play

| A tick's sample and ornament steps (TMAIN), with the rarer cases out of
| line (TSLOW).
        .macro  TMAIN ch, tone, amp, mixshift
        move.l  \ch+C_TPTR(a6),a0
        move.b  (a0)+,d2                | R_FLAGS
        jbmi    60f
        move.b  (a0)+,d0                | noise or envelope offset
        move.w  (a0)+,d4                | tone shift, with the kept shift and
        add.w   \ch+C_TOFS(a6),d4       | the sliding
        move.w  (a0)+,d1
        add.w   \ch+C_AVB(a6),d1
        add.w   \ch+C_AMPSL(a6),d1
        move.b  (a2,d1.w),V_IMG+\amp(a6)
        adda.w  (a0),a0                 | the next tick's record
        move.l  a0,\ch+C_TPTR(a6)
        btst    #RF_ENV,d2              | (most ticks mask the noise: their
        jbeq    62f                     | offset goes to the envelope)
        add.b   \ch+C_ENVSL(a6),d0      | envelope offset
        add.b   d0,d7
4:      and.b   #RF_MIXER,d2            | the mixer bits moved to the channel's
        .rept   \mixshift               | (B: 1, C: 2)
        add.b   d2,d2
        .endr
        or.b    d2,d6
5:      move.l  \ch+C_OPTR(a6),a0       | the note with the ornament's step
        move.w  (a0)+,d1
        adda.w  (a0),a0                 | the next position's entry
        move.l  a0,\ch+C_OPTR(a6)
        add.b   \ch+C_NOTE(a6),d1
        add.w   d1,d1
        move.w  (a3,d1.w),d0
        add.w   d4,d0
        and.w   #0x0fff,d0
        movep.w d0,V_IMG+\tone(a6)
        .endm

        .macro  TSLOW ch, tone, amp, mixshift
62:     add.b   \ch+C_NOISL(a6),d0      | noise offset
        move.b  d0,V_ADDNOISE(a6)
        bra     4b
70:     clr.b   V_IMG+\amp(a6)          | no tick: silent, no tone shift
        addq.l  #R_NEXT-1,a0
        adda.w  (a0),a0
        move.l  a0,\ch+C_TPTR(a6)
        move.w  \ch+C_CURTS(a6),d4
        bra     5b
60:     btst    #RF_NONE,d2
        jbne    70b
        move.b  (a0)+,d0                | with accumulations or a slide
        move.w  (a0)+,d1
        move.w  \ch+C_TOFS(a6),d4
        add.w   d1,d4
        btst    #RF_TACC,d2
        jbeq    1f
        add.w   d1,\ch+C_TACC(a6)
        move.w  d4,\ch+C_TOFS(a6)
1:      btst    #RF_SLIDE,d2
        jbne    72f
2:      move.w  (a0)+,d1
        add.w   \ch+C_AVB(a6),d1
        add.w   \ch+C_AMPSL(a6),d1
        move.b  (a2,d1.w),V_IMG+\amp(a6)
        adda.w  (a0),a0
        move.l  a0,\ch+C_TPTR(a6)
        btst    #RF_ENV,d2
        jbeq    74f
        add.b   \ch+C_ENVSL(a6),d0
        btst    #RF_ACC,d2
        jbeq    3f
        move.b  d0,\ch+C_ENVSL(a6)
3:      add.b   d0,d7
        bra     4b
72:     btst    #RF_UP,d2               | amplitude slide, within -15..15
        jbne    721f
        cmp.w   #-15,\ch+C_AMPSL(a6)
        jble    2b
        subq.w  #1,\ch+C_AMPSL(a6)
        bra     2b
721:    cmp.w   #15,\ch+C_AMPSL(a6)
        jbge    2b
        addq.w  #1,\ch+C_AMPSL(a6)
        bra     2b
74:     add.b   \ch+C_NOISL(a6),d0      | noise offset
        move.b  d0,V_ADDNOISE(a6)
        btst    #RF_ACC,d2
        jbeq    4b
        move.b  d0,\ch+C_NOISL(a6)
        bra     4b
        .endm

| One tick of the channel at A6 + ch: its tone and amplitude into the image,
| its share of the mixer (D6), the envelope period (D7) and the noise.
| A2 = volume table, A3 = note table. A plain tick runs straight through;
| a silent channel, a slide or a vibrato runs out of line.
        .macro  TICK ch, tone, amp, mixshift
        tst.l   \ch+C_MODE(a6)
        jbne    90f
        TMAIN   \ch, \tone, \amp, \mixshift
        .subsection 1
        TSLOW   \ch, \tone, \amp, \mixshift
80:     clr.b   V_IMG+\amp(a6)          | silent
        tst.b   \ch+C_CURONOFF(a6)
        jbne    81f
        bra     99f
90:     tst.b   \ch+C_OFF(a6)
        jbne    80b
        TMAIN   \ch, \tone, \amp, \mixshift
76:     tst.b   \ch+C_TSCNT(a6)         | tone slide: the step taken now is
        jbeq    78f                     | heard from the next tick on
        subq.b  #1,\ch+C_TSCNT(a6)      | (a slide clears the vibrato: no
        jbne    99f                     | vibrato to run after it)
        move.b  \ch+C_TSDLY(a6),\ch+C_TSCNT(a6)
        move.w  \ch+C_TSSTEP(a6),d1
        add.w   d1,\ch+C_TOFS(a6)
        add.w   d1,\ch+C_CURTS(a6)
        tst.b   \ch+C_TSTYPE(a6)
        jbeq    99f
        move.w  \ch+C_CURTS(a6),d0
        tst.w   d1                      | a portamento arrives when the sliding
        jbmi    77f                     | reaches the distance in the step's
        cmp.w   \ch+C_TDELTA(a6),d0     | direction
        jblt    99f
        bra     79f
77:     cmp.w   \ch+C_TDELTA(a6),d0
        jbgt    99f
79:     move.b  \ch+C_SLTO(a6),\ch+C_NOTE(a6)
        clr.b   \ch+C_TSCNT(a6)
        clr.w   \ch+C_CURTS(a6)
        move.w  \ch+C_TACC(a6),\ch+C_TOFS(a6)
78:     tst.b   \ch+C_CURONOFF(a6)
        jbeq    99f
81:     subq.b  #1,\ch+C_CURONOFF(a6)   | vibrato: sound and silence in turn
        jbne    99f
        eor.b   #1,\ch+C_OFF(a6)
        jbne    82f
        move.b  \ch+C_ONOFF(a6),\ch+C_CURONOFF(a6)
        bra     99f
82:     move.b  \ch+C_OFFON(a6),\ch+C_CURONOFF(a6)
        bra     99f
        TSLOW   \ch, \tone, \amp, \mixshift
        .subsection 0
99:
        .endm

| The group at A3 to channel A4: note, sample, envelope and ornament,
| command, as the interpreter applies them.
        .macro  APPLY
        move.b  G_FL(a3),d5
        jbeq    9f
        jbpl    3f
        addq.b  #1,d6
        btst    #GF_GROUP,d5            | clear: a portamento, which starts
        jbne    1f                      | from the note and sliding before
        move.b  C_NOTE(a4),V_PREVN(a6)
        move.w  C_CURTS(a4),V_PREVS(a6)
1:      movem.l G_TPTR(a3),d0-d1        | a note or a release restarts the
        movem.l d0-d4/d7/a0,C_TPTR(a4)  | instrument: the two positions (D2
                                        | lands on the unused long), the
                                        | slides cleared (D3, D4, D7, A0: 0)
        move.b  G_NOTE(a3),d0           | negative: a release
        jbpl    51f
        move.b  #1,C_OFF(a4)
        bra     5f
51:     move.b  d0,C_NOTE(a4)
5:      lsr.b   #1,d5
        jbcc    7f
        move.b  G_ENVT(a3),d0
        jbpl    6f
        bclr    #7,C_AVB+1(a4)
7:      lsr.b   #1,d5
        jbcc    71f
        move.b  G_NOISE(a3),V_NOISE(a6)
71:     lsr.b   #1,d5
        jbcc    8f
        move.b  G_VOL(a3),C_AVB(a4)
8:      move.l  G_CMDH(a3),d0
        jbeq    9f
        move.l  d0,a2
        jsr     (a2)
9:
        .subsection 1                   | an envelope set, a group
6:      move.b  d0,V_IMG+I_SHAPE(a6)    | without a restart
        st      V_SHAPEW(a6)
        move.w  G_ENVP(a3),V_ENVBASE(a6)
        clr.w   V_CENVDLY(a6)
        bset    #7,C_AVB+1(a4)
        bra     7b
3:      btst    #GF_TPTR,d5             | sample or ornament position set
        jbeq    4f
        move.l  G_TPTR(a3),C_TPTR(a4)
4:      btst    #GF_OPTR,d5
        jbeq    5b
        move.l  G_OPTR(a3),C_OPTR(a4)
        bra     5b
        .subsection 0
        .endm

play:   movem.l d0-d7/a0/a2-a4/a6,-(sp)    | (A1 and A5 are not used)
        lea     vars(pc),a6
        moveq   #0,d5                   | no line in this call
        subq.b  #1,V_DCNT(a6)
        jbne    ticks
        tst.b   V_STOP(a6)              | (stopped: silent channels only)
        jbne    ticks
        | The line: the groups decoded ahead take effect, channel by
        | channel in the interpreter's order (decoded now if the decoder is
        | behind).
line:   tst.w   V_QCOUNT(a6)
        jbne    1f
        move.b  #1,V_QLIM(a6)           | one line, whatever it costs
        st      V_DRET(a6)
        move.w  #0x7fff,d2
        bsr     decstep
        clr.b   V_DRET(a6)
        move.b  #QLINES,V_QLIM(a6)
        bra     line
1:      move.l  V_QHEAD(a6),a3
        moveq   #0,d6
        moveq   #0,d3                   | zeros for the restarts (the line
        moveq   #0,d4                   | and its commands leave them)
        moveq   #0,d7
        move.l  d3,a0
        lea     V_CH0(a6),a4
        APPLY
        lea     GSIZE(a3),a3
        lea     V_CH1(a6),a4
        APPLY
        lea     GSIZE(a3),a3
        lea     V_CH2(a6),a4
        APPLY
        lea     GSIZE(a3),a3
        lea     V_QEND(a6),a0
        cmp.l   a0,a3
        jbcs    2f
        lea     V_QUEUE(a6),a3
2:      move.l  a3,V_QHEAD(a6)
        move.w  d6,d5                   | D5 = 1 + QRESTART per restart
        add.w   d5,d5
        add.w   d6,d5
        addq.w  #1,d5
        subq.w  #1,V_QCOUNT(a6)
        move.b  V_DELAY(a6),V_DCNT(a6)
ticks:  moveq   #0,d6                   | mixer
        moveq   #0,d7                   | envelope offsets
        lea     V_VOLT(a6),a2
        lea     V_NOTES(a6),a3
        TICK    V_CH0, I_TONEA, I_AMPA, 0
        TICK    V_CH1, I_TONEB, I_AMPB, 1
        TICK    V_CH2, I_TONEC, I_AMPC, 2
        move.w  V_ENVBASE(a6),d0
        ext.w   d7
        add.w   d7,d0
        movep.w d0,V_IMG+I_ENV(a6)
        move.b  V_ADDNOISE(a6),d0
        add.b   V_NOISE(a6),d0
        and.b   #31,d0
        move.b  d0,V_IMG+I_NOISE(a6)
        move.b  d6,V_IMG+I_MIXER(a6)
        | envelope slide, heard from the next tick on
        tst.b   V_CENVDLY(a6)
        jbeq    dec
        subq.b  #1,V_CENVDLY(a6)
        jbne    dec
        move.b  V_ENVDLY(a6),V_CENVDLY(a6)
        move.w  V_ENVADD(a6),d0
        add.w   d0,V_ENVBASE(a6)
        | lines ahead: the emptier the queue, the more a call decodes; a line
        | call only when the queue runs low, less after a line of restarts
        | (the decoder, run here, ends the call: it goes on to out)
dec:    move.w  V_QCOUNT(a6),d1
        tst.w   d5
        jbne    3f
        moveq   #0,d2
        move.b  qshare(pc,d1.w),d2
        jbne    decstep
out:    movem.l V_IMG(a6),d0-d6
        lea     YM_SELECT.w,a0
        movep.l d0,0(a0)
        movep.l d1,0(a0)
        movep.l d2,0(a0)
        movep.l d3,0(a0)
        movep.l d4,0(a0)
        movep.l d5,0(a0)
        tst.b   V_SHAPEW(a6)
        jbne    2f
        movep.w d6,0(a0)                | R10
        movem.l (sp)+,d0-d7/a0/a2-a4/a6
        rts
2:      clr.b   V_SHAPEW(a6)
        movep.l d6,0(a0)                | R13, R10
        movem.l (sp)+,d0-d7/a0/a2-a4/a6
        rts
3:      moveq   #QLOW+1,d2
        sub.w   d1,d2
        sub.w   d5,d2
        jble    out                     | (a heavy line decodes nothing)
        bra     decstep
| The share between lines by the lines waiting: (QLINES - waiting) >>
| QSHIFT, at most QCAP.
qshare: .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32
        .if     (QLINES-\n)>>QSHIFT > QCAP
        .byte   QCAP
        .else
        .byte   (QLINES-\n)>>QSHIFT
        .endif
        .endr
        .even

| ---------------------------------------------------------------- commands

| Commands of the group at A3 to channel A4.
c_gliss:                                | without a restart: the vibrato stops
        clr.b   C_CURONOFF(a4)
c_glissr:                               | (a restart cleared it)
        move.b  G_P1(a3),d1
        move.b  d1,C_TSDLY(a4)
1:      move.b  d1,C_TSCNT(a4)
        move.w  G_P2(a3),C_TSSTEP(a4)
        clr.b   C_TSTYPE(a4)
        rts
c_glissz:                               | delay 0 at level 2: one step
        clr.b   C_CURONOFF(a4)
        clr.b   C_TSDLY(a4)
        moveq   #1,d1
        bra     1b
c_portac:                               | without a restart (from level 1 on):
        move.b  C_NOTE(a4),V_PREVN(a6)  | from the note and sliding as they are
        move.w  C_CURTS(a4),d0
        clr.b   C_CURONOFF(a4)
        bra     1f
c_porta0:                               | after a note's restart (which clears
        moveq   #0,d0                   | the slides), at level 0
        bra     1f
c_porta:                                | ... from level 1 on from the sliding
        move.w  V_PREVS(a6),d0          | before
        move.w  d0,C_CURTS(a4)
        move.w  d0,C_TOFS(a4)
1:      move.b  G_P1(a3),d1
        move.b  d1,C_TSDLY(a4)
        move.b  d1,C_TSCNT(a4)
        lea     V_NOTES(a6),a2
        moveq   #0,d1
        move.b  C_NOTE(a4),d1
        move.b  d1,C_SLTO(a4)
        add.w   d1,d1
        move.w  (a2,d1.w),d5
        moveq   #0,d1
        move.b  V_PREVN(a6),d1
        move.b  d1,C_NOTE(a4)
        add.w   d1,d1
        sub.w   (a2,d1.w),d5
        move.w  d5,C_TDELTA(a4)
        move.w  G_P2(a3),d2             | the step's size, with the sign of
        cmp.w   d0,d5                   | delta - sliding (a signed compare:
        jbge    4f                      | no overflow)
        neg.w   d2
4:      move.w  d2,C_TSSTEP(a4)
        move.b  #1,C_TSTYPE(a4)
        rts
c_vib:  clr.w   C_CURTS(a4)             | without a restart: the sliding stops
        move.w  C_TACC(a4),C_TOFS(a4)
c_vibr: move.b  G_P1(a3),d1             | sound, silence (a restart cleared the
        move.w  G_P2(a3),d2             | sliding)
        move.b  d2,C_OFFON(a4)
        move.b  d1,C_ONOFF(a4)
        moveq   #0,d0                   | TSCNT 0, CURONOFF
        move.b  d1,d0
        move.w  d0,C_TSCNT(a4)
        rts
c_envsl:
        move.b  G_P1(a3),d1
        move.w  G_P2(a3),d2
        move.b  d1,V_ENVDLY(a6)
        move.b  d1,V_CENVDLY(a6)
        move.w  d2,V_ENVADD(a6)
        rts
c_speed:
        move.b  G_P1(a3),d1             | from the next reload on
        jbeq    9f
        move.b  d1,V_DELAY(a6)
9:      rts

| ---------------------------------------------------------------- decoder

| The group reader (in the decoder's loop, from `group`) reads the next
| event group of the stream of channel A4 into A3 through the byte
| handlers. D3 = ornament x 4 (-1: none), D4 = envelope type (0 none, -1
| off), D5 = GF_* bits, D6 = sample x 4 (0: none), D7 = command x 2.
        .macro  NEXT
        subq.w  #1,d2
        jbmi    98f                     | (a short branch, to a long one)
        move.b  (a0)+,d0                | (every handler leaves D0 below 256)
        add.w   d0,d0
        move.w  (a2,d0.w),d1
        jmp     (a2,d1.w)
98:     bra     gyield
        .endm
        .macro  ORNP
        moveq   #0,d3
        move.b  C_PORN(a4),d3
        .endm
        .macro  ENVON                   | (type 15: off)
        move.b  d0,d4
        cmp.b   #15,d4
        jbne    19f
        moveq   #-1,d4
19:
        move.b  (a0)+,G_ENVP(a3)
        move.b  (a0)+,G_ENVP+1(a3)
        .endm

| Decodes ahead into the queue's tail, channel by channel, until D2 units
| are spent (a pattern byte each, a group's end QGROUP, no group QNONE, a
| line's end one; D2 is left at what remains, or below) or the queue holds
| V_QLIM lines. A group goes on where the last call left it, and is left in
| part when the units run out.
decstep:
        movem.l V_QTAIL(a6),a3-a4
        tst.b   V_DPART(a6)
        jbeq    1f
        clr.b   V_DPART(a6)             | the group read in part
        movem.l V_DSAVE(a6),d3-d7
        move.l  C_STRM(a4),a0
        bra     gresume
20:     bra     21f                     | (a short branch, to a long one)
1:      subq.b  #1,C_CNT(a4)
        jbne    5f
        move.l  C_STRM(a4),a0
        tst.b   (a0)
        jbeq    20b
2:      moveq   #0,d5
3:                                      | the group (it comes back to gnext,
group:  moveq   #-1,d3                  | or to gstop when left in part)
        moveq   #0,d4
        moveq   #0,d6
        moveq   #0,d7
gresume:
        lea     jt(pc),a2               | (A2 is free for the group's end)
        moveq   #0,d0
        NEXT
gyield: move.l  a0,C_STRM(a4)           | the rest in a later call
        movem.l d3-d7,V_DSAVE(a6)
        st      V_DPART(a6)
        bra     gstop
5:      clr.b   G_FL(a3)
        subq.w  #QNONE,d2
gnext:  lea     GSIZE(a3),a3
        lea     CHS(a4),a4
        lea     V_CH0+3*CHS(a6),a0
        cmpa.l  a0,a4
        jbcs    7f
        subq.w  #1,d2
        lea     V_CH0(a6),a4            | the line is complete
        lea     V_QEND(a6),a0
        cmpa.l  a0,a3
        jbcs    61f
        lea     V_QUEUE(a6),a3
61:     move.w  V_QCOUNT(a6),d0
        addq.w  #1,d0
        move.w  d0,V_QCOUNT(a6)
        cmp.b   V_QLIM(a6),d0
        jbcc    gstop
7:      tst.w   d2
        jbgt    1b
gstop:  movem.l a3-a4,V_QTAIL(a6)
        tst.b   V_DRET(a6)
        jbeq    out                     | run as the play call's end
        rts
        .subsection 1                   | (the loop's branches stay short)
21:     lea     V_CH0(a6),a2            | the end of channel A's pattern
        cmpa.l  a2,a4
        jbne    2b
        bsr     nextpos
        clr.b   G_NOISE(a3)             | a pattern starts with noise 0
        moveq   #1<<GF_NOISE,d5
        move.l  C_STRM(a4),a0
        bra     3b
        .subsection 0

| The end of a pattern: the next position, or the loop position after the
| last one.
nextpos:
        move.l  V_POSP(a6),a0
        lea     12(a0),a0
        tst.l   (a0)
        jbne    1f
        move.l  V_LOOPP(a6),a0
1:      move.l  a0,V_POSP(a6)

| A0 = the position's streams: each starts with one line to go, skip 1 and
| ornament 0.
setpat: move.l  (a0)+,V_CH0+C_STRM(a6)
        move.l  (a0)+,V_CH1+C_STRM(a6)
        move.l  (a0)+,V_CH2+C_STRM(a6)
        move.w  #0x0101,d0
        move.w  d0,V_CH0+C_CNT(a6)
        move.w  d0,V_CH1+C_CNT(a6)
        move.w  d0,V_CH2+C_CNT(a6)
        clr.b   V_CH0+C_PORN(a6)
        clr.b   V_CH1+C_PORN(a6)
        clr.b   V_CH2+C_PORN(a6)
        rts


        .macro  JT from, to, handler
        .rept   \to-\from+1
        .word   \handler-jt
        .endr
        .endm
jt:     JT      0x00, 0x00, g_ign
        JT      0x01, 0x05, g_cmd
        JT      0x06, 0x07, g_ign
        JT      0x08, 0x09, g_cmd
        JT      0x0a, 0x0f, g_ign
        JT      0x10, 0x10, g_e0
        JT      0x11, 0x1f, g_et
        JT      0x20, 0x3f, g_noise
        JT      0x40, 0x4f, g_orn
        JT      0x50, 0xaf, g_note
        JT      0xb0, 0xb0, g_b0
        JT      0xb1, 0xb1, g_skip
        JT      0xb2, 0xbf, g_bt
        JT      0xc0, 0xc0, g_rel
        JT      0xc1, 0xcf, g_vol
        JT      0xd0, 0xd0, g_empty
        JT      0xd1, 0xef, g_smp
        JT      0xf0, 0xff, g_fx

g_ign:  NEXT
g_cmd:  move.w  d0,d7
        NEXT
g_noise:
        lsr.w   #1,d0
        sub.b   #0x20,d0
        move.b  d0,G_NOISE(a3)
        bset    #GF_NOISE,d5
        NEXT
g_orn:  sub.w   #0x40*2,d0
        add.w   d0,d0
        move.w  d0,d3
        move.b  d3,C_PORN(a4)
        jbne    1f                      | ornament 0: envelope off unless a
        tst.b   d4                      | type is set
        jbne    1f
        moveq   #-1,d4
1:      NEXT
g_e0:   moveq   #-1,d4                  | 10: envelope off, ornament, sample
        ORNP
        bra     g_smp2
g_et:   lsr.w   #1,d0                   | 11..1F: envelope type, period,
        sub.b   #0x10,d0                | ornament, sample
        ENVON
        ORNP
g_smp2: moveq   #0,d6
        move.b  (a0)+,d6
        lsr.b   #1,d6
        cmp.b   #32,d6
        jbcs    1f
        moveq   #32,d6
1:      add.w   d6,d6
        add.w   d6,d6
        NEXT
g_b0:   moveq   #-1,d4
        ORNP
        moveq   #0,d0
        NEXT
g_skip: move.b  (a0)+,C_SKIP(a4)
        moveq   #0,d0
        NEXT
g_bt:   lsr.w   #1,d0                   | B2..BF: envelope type, period,
        sub.b   #0xb1,d0                | ornament
        ENVON
        ORNP
        NEXT
g_vol:  lsr.w   #1,d0                   | C1..CF: volume
        and.b   #15,d0
        move.b  d0,G_VOL(a3)
        bset    #GF_VOL,d5
        NEXT
g_smp:  sub.w   #0xd0*2,d0              | D1..EF: sample
        add.w   d0,d0
        move.w  d0,d6
        NEXT
g_fx:   and.w   #30,d0                  | F0..FF: envelope off, ornament, sample
        add.w   d0,d0
        move.w  d0,d3
        move.b  d3,C_PORN(a4)
        moveq   #-1,d4
        bra     g_smp2

| The line byte, then the command's parameters.
g_rel:  or.b    #1<<GF_RESTART+1<<GF_TPTR+1<<GF_OPTR+1<<GF_GROUP,d5
        st      G_NOTE(a3)
        bra     gend
g_empty:
        or.b    #1<<GF_GROUP,d5
        bra     gend
g_note: lsr.w   #1,d0
        sub.b   #0x50,d0
        move.b  d0,G_NOTE(a3)
        or.b    #1<<GF_RESTART+1<<GF_NOTE+1<<GF_TPTR+1<<GF_OPTR+1<<GF_GROUP,d5
gend:   move.b  d4,G_ENVT(a3)
        jbeq    0f
        bset    #GF_ENV,d5
0:      tst.b   d5                      | a restart: the sample, from its start
        jbpl    2f
        tst.w   d6
        jbeq    11f
        move.l  V_SMPT(a6,d6.w),d0
        move.l  d0,C_SMPB(a4)
        move.l  d0,G_TPTR(a3)
        bra     12f
11:     move.l  C_SMPB(a4),G_TPTR(a3)
12:     tst.w   d3                      | and the ornament, the new one or the
        jbpl    21f                     | one it has
        move.l  C_ORNB(a4),G_OPTR(a3)
        bra     3f
2:      tst.w   d3                      | the ornament chosen, from its start
        jbmi    3f
        bset    #GF_OPTR,d5
21:     move.l  V_ORNT(a6,d3.w),a2
        move.l  a2,C_ORNB(a4)
        move.l  a2,G_OPTR(a3)
3:      move.b  d5,G_FL(a3)
        tst.b   d7
        jbeq    p_none
        move.w  pt(pc,d7.w),d0
        jmp     pt(pc,d0.w)
pt:     .word   p_none-pt, p_gliss-pt, p_porta-pt, p_spos-pt, p_opos-pt
        .word   p_vib-pt, p_none-pt, p_none-pt, p_envsl-pt, p_speed-pt
p_gliss:
        lea     c_gliss(pc),a2
        tst.b   d5
        jbpl    0f
        lea     c_glissr(pc),a2
0:      tst.b   (a0)                    | the delay
        jbne    p_step
        cmp.b   #2,V_LEVEL(a6)
        jbne    p_step
        lea     c_glissz(pc),a2
        bra     p_step
p_envsl:
        lea     c_envsl(pc),a2
        bra     p_step
p_porta:                                | with a note; without a restart from
        lea     c_porta(pc),a2          | level 1 on
        tst.b   V_LEVEL(a6)
        jbne    0f
        lea     c_porta0(pc),a2
0:      tst.b   d5
        jbmi    1f
        lea     c_portac(pc),a2
        tst.b   V_LEVEL(a6)
        jbne    2f
        bra     3f
1:      bclr    #GF_GROUP,G_FL(a3)      | (a restart with a portamento)
        btst    #GF_NOTE,d5
        jbne    2f
3:      sub.l   a2,a2                   | (a release: none)
2:      move.l  a2,G_CMDH(a3)
        move.b  (a0)+,G_P1(a3)
        addq.l  #2,a0                   | the note distance: playback works it out
        moveq   #0,d1                   | the step's size: its sign comes from
        move.b  (a0)+,d1                | the distance
        tst.b   (a0)+
        jbpl    4f
        neg.b   d1
4:      move.w  d1,G_P2(a3)
        bra     gdone
p_step: move.l  a2,G_CMDH(a3)
        move.b  (a0)+,G_P1(a3)          | delay; a step's size modulo 256, with
p_size: moveq   #0,d1                   | its sign
        move.b  (a0)+,d1
        tst.b   (a0)+
        jbpl    2f
        neg.b   d1
        neg.w   d1
2:      move.w  d1,G_P2(a3)
        bra     gdone
p_vib:  lea     c_vib(pc),a2
        tst.b   d5
        jbpl    0f
        lea     c_vibr(pc),a2
0:      move.l  a2,G_CMDH(a3)
        move.b  (a0)+,d1                | sound and silence: the two delays
        lsl.b   #4,d1
        add.b   (a0)+,d1
        moveq   #15,d0
        and.b   d1,d0
        move.w  d0,G_P2(a3)
        lsr.b   #4,d1
        move.b  d1,G_P1(a3)
        bra     gdone
p_spos: moveq   #0,d0                   | sample position
        move.b  (a0)+,d0
        move.l  C_SMPB(a4),a2
        move.w  SB_LEN(a2),d3
        bsr     slotof
        lsl.w   #3,d0
        lea     (a2,d0.w),a2
        move.l  a2,G_TPTR(a3)
        bset    #GF_TPTR,G_FL(a3)
        bra     p_none
p_opos: moveq   #0,d0                   | ornament position
        move.b  (a0)+,d0
        move.l  C_ORNB(a4),a2
        move.w  OB_LEN(a2),d3
        bsr     slotof
        add.w   d0,d0
        add.w   d0,d0
        lea     (a2,d0.w),a2
        move.l  a2,G_OPTR(a3)
        bset    #GF_OPTR,G_FL(a3)
        bra     p_none
p_speed:
        lea     c_speed(pc),a2
        move.l  a2,G_CMDH(a3)
        move.b  (a0)+,G_P1(a3)
        bra     gdone
p_none: clr.l   G_CMDH(a3)              | no command to run
gdone:  move.l  a0,C_STRM(a4)
        move.b  C_SKIP(a4),C_CNT(a4)
        subq.w  #QGROUP,d2              | (never negative here: the group's
        bra     gnext                   | bytes are all counted)

pttext: .ascii  "ProTracker 3."
nattext:
        .ascii  "Brisko Tracker II"
        .even
        .include "notetables68k.inc"
        .even
        .subsection 1                   | (the ticks' rarer paths before)
        .even
        .subsection 2
vars:   .space  VARSIZE
        .even
module:
