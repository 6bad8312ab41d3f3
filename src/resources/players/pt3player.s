| PT3 replay routine for the 68000 (Atari ST, SNDH). The PT3 module follows
| the routine directly; everything is addressed relative to the program
| counter, so the routine runs wherever the file is loaded. Module data are
| read a byte at a time: its words are little-endian and may sit at odd
| addresses.
|
| Playback follows the editor's pattern interpreter exactly: a group of the
| channel byte code is first gathered (envelope type, ornament, sample,
| command) and then applied in the interpreter's order.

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

| Variables, from A6
        .equ    V_MOD, 0        | module address
        .equ    V_PATTAB, 4     | pattern table
        .equ    V_POS, 8        | current byte of the position list
        .equ    V_LOOP, 12      | position list byte of the loop position
        .equ    V_NTAB, 16      | note table
        .equ    V_SMPTAB, 20
        .equ    V_ORNTAB, 24
        .equ    V_ENVBASE, 28   | envelope period of the last envelope line
        .equ    V_ENVSLIDE, 30
        .equ    V_ENVADD, 32
        .equ    V_LINEENV, 34   | envelope period read on the current line
        .equ    V_PREVS, 36     | sliding before the group (portamento)
        .equ    V_P2, 38        | command step
        .equ    V_DELAY, 40
        .equ    V_DCNT, 41
        .equ    V_NOISE, 42
        .equ    V_ADDNOISE, 43
        .equ    V_CENVDLY, 44
        .equ    V_ENVDLY, 45
        .equ    V_LEVEL, 46
        .equ    V_ENVSET, 47
        .equ    V_SHAPEW, 48
        .equ    V_STOP, 49
        .equ    V_PREVN, 50
        .equ    V_P1, 51
        .equ    V_REGS, 52      | R0..R13
        .equ    V_CH, 66        | three channels
| Channel variables, from A4
        .equ    C_STRM, 0       | byte stream of the pattern
        .equ    C_SPTR, 4       | sample ticks
        .equ    C_OPTR, 8       | ornament steps
        .equ    C_TACC, 12      | kept sample tone shift
        .equ    C_CURTS, 14     | accumulated tone slide
        .equ    C_TSSTEP, 16
        .equ    C_TDELTA, 18    | portamento: target period minus start period
        .equ    C_TONE, 20
        .equ    C_SLOOP, 22
        .equ    C_SLEN, 23
        .equ    C_SPOS, 24
        .equ    C_OLOOP, 25
        .equ    C_OLEN, 26
        .equ    C_OPOS, 27
        .equ    C_ON, 28
        .equ    C_NOTE, 29
        .equ    C_SLTO, 30
        .equ    C_TSDLY, 31
        .equ    C_TSCNT, 32
        .equ    C_TSTYPE, 33
        .equ    C_ONOFF, 34
        .equ    C_OFFON, 35
        .equ    C_CURONOFF, 36
        .equ    C_AMPSL, 37
        .equ    C_ENVSL, 38
        .equ    C_NOISL, 39
        .equ    C_VOL, 40
        .equ    C_ENVON, 41     | 10h: envelope switched on
        .equ    C_AMP, 42
        .equ    C_CNT, 43       | lines left before the next group
        .equ    C_SKIP, 44
        .equ    C_PORN, 45      | the stream's current ornament number
        .equ    CHS, 46
        .equ    V_VOLTAB, V_CH+3*CHS
        .equ    VARSIZE, V_VOLTAB+256

        .equ    YM_SELECT, 0xffff8800
        .equ    YM_WRITE, 0xffff8802

| ---------------------------------------------------------------- init

init:   movem.l d0-d7/a0-a6,-(sp)
        lea     vars(pc),a6
        move.l  a6,a0
        move.w  #VARSIZE/2-1,d0
1:      clr.w   (a0)+
        dbra    d0,1b
        | volume table: (volume * amplitude + 7) div 15
        lea     V_VOLTAB(a6),a0
        moveq   #0,d1
2:      moveq   #0,d2
3:      move.w  d1,d3
        mulu    d2,d3
        addq.w  #7,d3
        divu    #15,d3
        move.b  d3,(a0)+
        addq.w  #1,d2
        cmp.w   #16,d2
        blt   3b
        addq.w  #1,d1
        cmp.w   #16,d1
        blt   2b

        lea     module(pc),a5
        move.l  a5,V_MOD(a6)
        lea     H_SMPS(a5),a0
        move.l  a0,V_SMPTAB(a6)
        lea     H_ORNS(a5),a0
        move.l  a0,V_ORNTAB(a6)
        bsr     levelof
        move.b  d0,V_LEVEL(a6)
        moveq   #0,d0
        move.b  H_TABLE(a5),d0
        cmp.w   #4,d0
        bls   4f
        moveq   #4,d0
4:      mulu    #192,d0
        lea     notetables(pc),a0
        add.l   d0,a0
        move.l  a0,V_NTAB(a6)
        move.b  H_SPEED(a5),V_DELAY(a6)
        lea     H_PATS(a5),a0
        bsr     leword
        lea     (a5,d0.l),a0
        move.l  a0,V_PATTAB(a6)
        move.b  #1,V_DCNT(a6)
        st      V_SHAPEW(a6)
        lea     V_CH(a6),a4
        moveq   #2,d7
5:      moveq   #1,d0
        bsr     setsmp
        moveq   #0,d0
        bsr     setorn
        move.b  #15,C_VOL(a4)
        lea     CHS(a4),a4
        dbra    d7,5b
        | count the positions; the loop position stays inside the list
        lea     H_POSNS(a5),a0
        move.l  a0,V_POS(a6)
        cmp.b   #0xff,(a0)
        beq   8f
        moveq   #0,d1
        move.l  a0,a1
6:      cmp.b   #0xff,(a1)+
        beq   7f
        addq.w  #1,d1
        cmp.w   #256,d1
        blt   6b
7:      moveq   #0,d0
        move.b  H_LOOP(a5),d0
        cmp.w   d1,d0
        blt   71f
        move.w  d1,d0
        subq.w  #1,d0
71:     lea     (a0,d0.w),a1
        move.l  a1,V_LOOP(a6)
        moveq   #0,d0
        move.b  (a0),d0
        bsr     setpat
        bra   9f
8:      st      V_STOP(a6)
9:      movem.l (sp)+,d0-d7/a0-a6
        rts

| D0 = features level of the module at A5 from its header text:
| "ProTracker 3." and its version digit (0..5 level 0, 7..9 level 2, else
| 1); the native header 1; anything else 0.
levelof:
        lea     pttext(pc),a0
        move.l  a5,a1
        moveq   #12,d0
1:      cmpm.b  (a0)+,(a1)+
        dbne    d0,1b
        bne   3f
        move.b  13(a5),d1
        moveq   #1,d0
        cmp.b   #'0',d1
        bcs   2f
        cmp.b   #'9',d1
        bhi   2f
        cmp.b   #'6',d1
        beq   2f
        moveq   #0,d0
        cmp.b   #'6',d1
        bcs   2f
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

| ---------------------------------------------------------------- exit

exit:   move.b  #8,YM_SELECT.w
        move.b  #0,YM_WRITE.w
        move.b  #9,YM_SELECT.w
        move.b  #0,YM_WRITE.w
        move.b  #10,YM_SELECT.w
        move.b  #0,YM_WRITE.w
        rts

| ---------------------------------------------------------------- play

play:   movem.l d0-d7/a0-a6,-(sp)
        lea     vars(pc),a6
        move.l  V_MOD(a6),a5
        tst.b   V_STOP(a6)
        bne     out
        subq.b  #1,V_DCNT(a6)
        bne   1f
        bsr     line
1:      moveq   #0,d6                   | mixer
        moveq   #0,d7                   | envelope offsets
        move.l  V_NTAB(a6),a3
        lea     V_VOLTAB(a6),a2
        lea     V_CH(a6),a4
        bsr     channel
        lea     CHS(a4),a4
        bsr     channel
        lea     CHS(a4),a4
        bsr     channel
        lea     V_REGS(a6),a0
        move.b  V_CH+C_TONE+1(a6),(a0)
        move.b  V_CH+C_TONE(a6),1(a0)
        move.b  V_CH+CHS+C_TONE+1(a6),2(a0)
        move.b  V_CH+CHS+C_TONE(a6),3(a0)
        move.b  V_CH+2*CHS+C_TONE+1(a6),4(a0)
        move.b  V_CH+2*CHS+C_TONE(a6),5(a0)
        move.b  V_ADDNOISE(a6),d0
        add.b   V_NOISE(a6),d0
        and.b   #31,d0
        move.b  d0,6(a0)
        move.b  d6,7(a0)
        move.b  V_CH+C_AMP(a6),8(a0)
        move.b  V_CH+CHS+C_AMP(a6),9(a0)
        move.b  V_CH+2*CHS+C_AMP(a6),10(a0)
        move.w  V_ENVBASE(a6),d0
        add.w   V_ENVSLIDE(a6),d0
        ext.w   d7
        add.w   d7,d0
        move.b  d0,11(a0)
        lsr.w   #8,d0
        move.b  d0,12(a0)
        | envelope slide, heard from the next tick on
        tst.b   V_CENVDLY(a6)
        beq   out
        subq.b  #1,V_CENVDLY(a6)
        bne   out
        move.b  V_ENVDLY(a6),V_CENVDLY(a6)
        move.w  V_ENVADD(a6),d0
        add.w   d0,V_ENVSLIDE(a6)
out:    tst.b   V_STOP(a6)
        beq   2f
        clr.b   V_REGS+8(a6)
        clr.b   V_REGS+9(a6)
        clr.b   V_REGS+10(a6)
2:      lea     V_REGS(a6),a0
        moveq   #0,d0
3:      move.b  d0,YM_SELECT.w
        move.b  (a0)+,YM_WRITE.w
        addq.b  #1,d0
        cmp.b   #13,d0
        bne   3b
        tst.b   V_SHAPEW(a6)
        beq   4f
        clr.b   V_SHAPEW(a6)
        move.b  d0,YM_SELECT.w
        move.b  (a0),YM_WRITE.w
4:      movem.l (sp)+,d0-d7/a0-a6
        rts

| ---------------------------------------------------------------- channels

| One tick of the channel at A4: its tone and amplitude, and its share of
| the mixer (D6), the envelope period (D7) and the noise.
channel:
        tst.b   C_ON(a4)
        beq     off
        moveq   #0,d0
        move.b  C_SPOS(a4),d0
        move.b  d0,d1                   | next position, or the loop at the end
        addq.b  #1,d1
        cmp.b   C_SLEN(a4),d1
        bcs   1f
        move.b  C_SLOOP(a4),d1
1:      move.b  d1,C_SPOS(a4)
        cmp.b   C_SLEN(a4),d0
        bcc     notick
        move.l  C_SPTR(a4),a0
        add.w   d0,d0
        add.w   d0,d0
        add.w   d0,a0
        move.b  (a0)+,d2                | tick byte 0
        move.b  (a0)+,d3                | tick byte 1
        move.b  1(a0),d4
        lsl.w   #8,d4
        move.b  (a0),d4                 | tone shift
        add.w   C_TACC(a4),d4
        btst    #6,d3
        beq   2f
        move.w  d4,C_TACC(a4)
2:      move.b  C_AMPSL(a4),d1          | volume slide
        tst.b   d2
        bpl   4f
        btst    #6,d2
        beq   3f
        cmp.b   #15,d1
        beq   4f
        addq.b  #1,d1
        bra   35f
3:      cmp.b   #-15,d1
        beq   4f
        subq.b  #1,d1
35:     move.b  d1,C_AMPSL(a4)
4:      move.b  d3,d0
        and.b   #15,d0
        add.b   d1,d0
        bpl   5f
        moveq   #0,d0
5:      cmp.b   #15,d0
        ble   6f
        moveq   #15,d0
6:      moveq   #0,d1
        move.b  C_VOL(a4),d1
        lsl.w   #4,d1
        add.w   d0,d1
        move.b  (a2,d1.w),d0
        btst    #0,d2
        bne   7f
        or.b    C_ENVON(a4),d0
7:      move.b  d0,C_AMP(a4)
        move.b  d2,d0                   | noise or envelope offset, signed 5 bits
        lsr.b   #1,d0
        and.b   #0x1f,d0
        eor.b   #0x10,d0
        sub.b   #0x10,d0
        tst.b   d3
        bmi   8f
        add.b   C_NOISL(a4),d0
        move.b  d0,V_ADDNOISE(a6)
        btst    #5,d3
        beq   9f
        move.b  d0,C_NOISL(a4)
        bra   9f
8:      add.b   C_ENVSL(a4),d0
        btst    #5,d3
        beq   81f
        move.b  d0,C_ENVSL(a4)
81:     add.b   d0,d7
9:      move.b  d3,d0                   | tone off, noise off to mixer bits 3 and 6
        and.b   #0x90,d0
        lsr.b   #1,d0
        or.b    d0,d6
        bra   tone
notick: clr.b   C_AMP(a4)
        moveq   #0,d4
tone:   moveq   #0,d0                   | the note with the ornament's step
        move.b  C_OPOS(a4),d0
        moveq   #0,d1
        cmp.b   C_OLEN(a4),d0
        bcc   1f
        move.l  C_OPTR(a4),a0
        move.b  (a0,d0.w),d1
1:      addq.b  #1,d0
        cmp.b   C_OLEN(a4),d0
        bcs   2f
        move.b  C_OLOOP(a4),d0
2:      move.b  d0,C_OPOS(a4)
        add.b   C_NOTE(a4),d1           | the 8-bit sum read as signed
        bpl   3f
        moveq   #0,d1
3:      cmp.b   #95,d1
        ble   4f
        moveq   #95,d1
4:      and.w   #0xff,d1
        add.w   d1,d1
        move.w  (a3,d1.w),d0
        add.w   d4,d0
        add.w   C_CURTS(a4),d0
        and.w   #0x0fff,d0
        move.w  d0,C_TONE(a4)
        | tone slide: the step taken now is heard from the next tick on
        tst.b   C_TSCNT(a4)
        beq   vib
        subq.b  #1,C_TSCNT(a4)
        bne   vib
        move.b  C_TSDLY(a4),C_TSCNT(a4)
        move.w  C_CURTS(a4),d0
        add.w   C_TSSTEP(a4),d0
        move.w  d0,C_CURTS(a4)
        tst.b   C_TSTYPE(a4)
        beq   vib
        move.w  C_TDELTA(a4),d1         | a portamento arrives when the sliding
        tst.w   C_TSSTEP(a4)            | reaches the distance in the step's
        bmi   5f                      | direction
        cmp.w   d1,d0
        blt   vib
        bra   6f
5:      cmp.w   d1,d0
        bgt   vib
6:      move.b  C_SLTO(a4),C_NOTE(a4)
        clr.b   C_TSCNT(a4)
        clr.w   C_CURTS(a4)
        bra   vib
off:    clr.b   C_AMP(a4)
vib:    lsr.b   #1,d6
        tst.b   C_CURONOFF(a4)          | vibrato: sound and silence in turn
        beq   2f
        subq.b  #1,C_CURONOFF(a4)
        bne   2f
        eor.b   #1,C_ON(a4)
        beq   1f
        move.b  C_ONOFF(a4),C_CURONOFF(a4)
        rts
1:      move.b  C_OFFON(a4),C_CURONOFF(a4)
2:      rts

| ---------------------------------------------------------------- lines

line:   clr.b   V_ENVSET(a6)
        lea     V_CH(a6),a4
        subq.b  #1,C_CNT(a4)
        bne   2f
        move.l  C_STRM(a4),a0
        tst.b   (a0)
        bne   1f
        bsr     nextpos
1:      bsr     group
2:      lea     CHS(a4),a4
        subq.b  #1,C_CNT(a4)
        bne   3f
        bsr     group
3:      lea     CHS(a4),a4
        subq.b  #1,C_CNT(a4)
        bne   4f
        bsr     group
4:      tst.b   V_ENVSET(a6)            | the line's envelope period, when some
        beq   5f                      | channel started an envelope
        move.w  V_LINEENV(a6),V_ENVBASE(a6)
5:      move.b  V_DELAY(a6),V_DCNT(a6)
        rts

| The end of a pattern: the next position, or the loop position after the
| last one.
nextpos:
        move.l  V_POS(a6),a0
        addq.l  #1,a0
        cmp.b   #0xff,(a0)
        bne   1f
        move.l  V_LOOP(a6),a0
1:      move.l  a0,V_POS(a6)
        moveq   #0,d0
        move.b  (a0),d0

| D0 = position byte (pattern number x 3): the three streams start, each with
| one line to go, skip 1 and ornament 0; the pattern's noise is 0.
setpat: add.w   d0,d0
        move.l  V_PATTAB(a6),a0
        add.w   d0,a0
        clr.b   V_NOISE(a6)
        lea     V_CH(a6),a1
        moveq   #2,d2
1:      bsr     leword
        addq.l  #2,a0
        lea     (a5,d0.l),a2
        move.l  a2,C_STRM(a1)
        move.b  #1,C_CNT(a1)
        move.b  #1,C_SKIP(a1)
        clr.b   C_PORN(a1)
        lea     CHS(a1),a1
        dbra    d2,1b
        rts

| Reads the next event group of channel A4 and applies it. While reading:
| D3 = line byte (note, -2 release, -1 none), D4 = envelope type (0 none,
| 15 off), D5 = ornament, D6 = sample, D7 = command.
group:  movem.l d6-d7,-(sp)
        move.l  C_STRM(a4),a0
        moveq   #0,d4
        moveq   #0,d5
        moveq   #0,d6
        moveq   #0,d7
rg:     moveq   #0,d0
        move.b  (a0)+,d0
        cmp.b   #0x50,d0
        bcs   low
        cmp.b   #0xb0,d0
        bcs     note
        beq   b0
        cmp.b   #0xc0,d0
        bcs   bx
        beq     rel
        cmp.b   #0xd0,d0
        bcs   vol
        beq     empty
        cmp.b   #0xf0,d0
        bcs   smp
        and.b   #15,d0                  | F0..FF: envelope off, ornament, sample
        move.b  d0,d5
        move.b  d0,C_PORN(a4)
        moveq   #15,d4
smp2:   move.b  (a0)+,d6
        lsr.b   #1,d6
        bra   rg
smp:    sub.b   #0xd0,d0
        move.b  d0,d6
        bra   rg
vol:    and.b   #15,d0
        move.b  d0,C_VOL(a4)
        bra   rg
b0:     moveq   #15,d4
        move.b  C_PORN(a4),d5
        bra   rg
bx:     sub.b   #0xb1,d0
        beq   skip
        move.b  d0,d4
        bsr   envp
        move.b  C_PORN(a4),d5
        bra   rg
skip:   move.b  (a0)+,C_SKIP(a4)
        bra   rg
low:    cmp.b   #0x40,d0
        bcc   orn
        cmp.b   #0x20,d0
        bcc   noise
        cmp.b   #0x10,d0
        bcc   env
        tst.b   d0                      | command bytes 1..5, 8, 9
        beq   rg
        cmp.b   #6,d0
        bcs   cmd
        cmp.b   #8,d0
        bcs   rg
        cmp.b   #10,d0
        bcc   rg
cmd:    move.b  d0,d7
        bra   rg
noise:  sub.b   #0x20,d0
        move.b  d0,V_NOISE(a6)
        bra     rg
orn:    sub.b   #0x40,d0
        move.b  d0,d5
        move.b  d0,C_PORN(a4)
        bne     rg
        tst.b   d4                      | ornament 0: envelope off unless a type is set
        bne     rg
        moveq   #15,d4
        bra     rg
env:    sub.b   #0x10,d0                | 10..1F: envelope type, period, sample
        beq   1f
        move.b  d0,d4
        bsr   envp
        bra   2f
1:      moveq   #15,d4
2:      move.b  C_PORN(a4),d5
        bra   smp2
envp:   move.b  (a0)+,V_LINEENV(a6)
        move.b  (a0)+,V_LINEENV+1(a6)
        rts

| Line bytes; then the parameters of the group's command.
empty:  moveq   #-1,d3
        bra   gline
rel:    moveq   #-2,d3
        bra   gline
note:   sub.b   #0x50,d0
        move.b  d0,d3
gline:  tst.b   d7
        beq   gdone
        move.b  (a0)+,V_P1(a6)
        cmp.b   #5,d7
        beq   gvib
        cmp.b   #3,d7
        beq   gdone
        cmp.b   #4,d7
        beq   gdone
        cmp.b   #9,d7
        beq   gdone
        cmp.b   #2,d7
        bne   1f
        addq.l  #2,a0                   | the note distance: playback works it out
1:      moveq   #0,d0                   | a step: its size modulo 256, with its sign
        move.b  (a0)+,d0
        move.b  (a0)+,d1
        bpl   2f
        neg.b   d0
        neg.w   d0
2:      move.w  d0,V_P2(a6)
        bra   gdone
gvib:   move.b  V_P1(a6),d0
        lsl.b   #4,d0
        add.b   (a0)+,d0
        move.b  d0,V_P1(a6)
gdone:  move.l  a0,C_STRM(a4)
        move.b  C_SKIP(a4),C_CNT(a4)

| The gathered group, in the interpreter's order: note, sample, envelope and
| ornament, command.
        cmp.b   #2,d7
        bne   1f
        move.b  C_NOTE(a4),V_PREVN(a6)
        move.w  C_CURTS(a4),V_PREVS(a6)
1:      cmp.b   #-1,d3
        beq   aenv
        clr.b   C_ON(a4)
        cmp.b   #-2,d3
        beq   2f
        move.b  d3,C_NOTE(a4)
        move.b  #1,C_ON(a4)
2:      clr.b   C_SPOS(a4)
        clr.b   C_OPOS(a4)
        clr.b   C_AMPSL(a4)
        clr.b   C_NOISL(a4)
        clr.b   C_ENVSL(a4)
        clr.b   C_TSCNT(a4)
        clr.b   C_CURONOFF(a4)
        clr.w   C_CURTS(a4)
        clr.w   C_TACC(a4)
        tst.b   d6
        beq   aenv
        move.b  d6,d0
        bsr     setsmp
aenv:   tst.b   d4
        beq   aenv0
        cmp.b   #15,d4
        beq   aoff
        move.b  #0x10,C_ENVON(a4)
        move.b  d4,V_REGS+13(a6)
        st      V_SHAPEW(a6)
        st      V_ENVSET(a6)
        clr.w   V_ENVSLIDE(a6)
        clr.b   V_CENVDLY(a6)
        bra   aorn
aoff:   clr.b   C_ENVON(a4)
aorn:   move.b  d5,d0
        bsr     setorn
        bra   acmd
aenv0:  tst.b   d5
        beq   acmd
        move.b  d5,d0
        bsr     setorn
acmd:   move.b  V_P1(a6),d1
        move.w  V_P2(a6),d2
        cmp.b   #1,d7
        beq   gliss
        cmp.b   #2,d7
        beq   porta
        cmp.b   #3,d7
        beq   spos
        cmp.b   #4,d7
        beq   opos
        cmp.b   #5,d7
        beq   vibr
        cmp.b   #8,d7
        beq   envsl
        cmp.b   #9,d7
        bne   adone
        tst.b   d1                      | 9: speed, from the next reload on
        beq   adone
        move.b  d1,V_DELAY(a6)
adone:  movem.l (sp)+,d6-d7
        rts
spos:   move.b  d1,C_SPOS(a4)
        bra   adone
opos:   move.b  d1,C_OPOS(a4)
        bra   adone
vibr:   move.b  d1,d0
        and.b   #15,d0
        move.b  d0,C_OFFON(a4)
        lsr.b   #4,d1
        move.b  d1,C_ONOFF(a4)
        move.b  d1,C_CURONOFF(a4)
        clr.b   C_TSCNT(a4)
        clr.w   C_CURTS(a4)
        bra   adone
envsl:  move.b  d1,V_ENVDLY(a6)
        move.b  d1,V_CENVDLY(a6)
        move.w  d2,V_ENVADD(a6)
        bra   adone
gliss:  move.b  d1,C_TSDLY(a4)
        bne   1f
        cmp.b   #2,V_LEVEL(a6)          | delay 0 takes one step at level 2
        bne   1f
        moveq   #1,d1
1:      move.b  d1,C_TSCNT(a4)
        move.w  d2,C_TSSTEP(a4)
        clr.b   C_TSTYPE(a4)
        clr.b   C_CURONOFF(a4)
        bra   adone
porta:  cmp.b   #-2,d3                  | with a note; without one from level 1 on
        beq   adone
        cmp.b   #-1,d3
        bne   1f
        tst.b   V_LEVEL(a6)
        beq   adone
1:      move.b  d1,C_TSDLY(a4)
        move.b  d1,C_TSCNT(a4)
        move.b  C_NOTE(a4),d0
        move.b  d0,C_SLTO(a4)
        bsr   period
        move.w  d0,d5
        move.b  V_PREVN(a6),d0
        move.b  d0,C_NOTE(a4)
        bsr   period
        sub.w   d0,d5
        move.w  d5,C_TDELTA(a4)
        tst.b   V_LEVEL(a6)
        beq   2f
        move.w  V_PREVS(a6),C_CURTS(a4)
2:      ext.l   d5                      | delta - sliding, without overflow
        move.w  C_CURTS(a4),d0
        ext.l   d0
        sub.l   d0,d5
        tst.w   d2                      | the step's size, then its sign
        bpl   3f
        neg.w   d2
3:      tst.l   d5
        bpl   4f
        neg.w   d2
4:      move.w  d2,C_TSSTEP(a4)
        move.b  #1,C_TSTYPE(a4)
        clr.b   C_CURONOFF(a4)
        bra     adone

| D0.w = period of note D0.b.
period: and.w   #0xff,d0
        add.w   d0,d0
        move.l  V_NTAB(a6),a1
        move.w  (a1,d0.w),d0
        rts

| D0 = sample number: its loop, length and ticks to channel A4 (an empty
| sample when the module has none of that number).
setsmp: cmp.b   #32,d0
        bcc   2f
        move.l  V_SMPTAB(a6),a1
        bsr   insttab
        beq   2f
        move.b  (a1)+,C_SLOOP(a4)
        move.b  (a1)+,C_SLEN(a4)
        move.l  a1,C_SPTR(a4)
        rts
2:      clr.b   C_SLOOP(a4)
        clr.b   C_SLEN(a4)
        rts

| D0 = ornament number: its loop, length and steps to channel A4, from its
| first step.
setorn: clr.b   C_OPOS(a4)
        move.l  V_ORNTAB(a6),a1
        bsr   insttab
        beq   1f
        move.b  (a1)+,C_OLOOP(a4)
        move.b  (a1)+,C_OLEN(a4)
        move.l  a1,C_OPTR(a4)
        rts
1:      clr.b   C_OLOOP(a4)
        clr.b   C_OLEN(a4)
        rts

| A1 = the instrument of entry D0.b of the header table at A1; Z set when
| the module has none.
insttab:
        and.w   #0xff,d0
        add.w   d0,d0
        move.l  a0,-(sp)
        lea     (a1,d0.w),a0
        bsr     leword
        move.l  (sp)+,a0
        lea     (a5,d0.l),a1
        tst.w   d0
        rts

pttext: .ascii  "ProTracker 3."
nattext:
        .ascii  "Brisko Tracker II"
        .even
        .include "notetables68k.inc"
        .even
vars:   .space  VARSIZE
        .even
module:
