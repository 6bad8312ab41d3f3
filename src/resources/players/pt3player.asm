; PT3 replay routine for the Z80: one AY chip, or a TurboSound pair of chips
; when assembled with TS=1 (chips selected by writing 0FFh / 0FEh to 0FFFDh).
;
; The build assembles this file at several values of BASE and derives the
; relocation lists from the differences, so every address the code uses must
; appear as a whole 16-bit word.
;
; Entry points:
;   START      initialise with the module that follows the variables
;              (TurboSound: DE = the second module)
;   START+3    initialise with HL = module (TurboSound: DE = second module)
;   START+5    play one interrupt
;   START+8    mute
;   START+10   setup byte: bit 0 set = stop at the end instead of looping;
;              bit 7 is set each time the song wraps to its loop
;   START+11   address of the current byte of the position list (one chip)
;
; Playback follows the editor's pattern interpreter exactly: a group of the
; channel byte code is first gathered (envelope type, ornament, sample,
; command) and then applied in the interpreter's order. Everything a chip
; owns is at fixed addresses: the chip code is a macro, expanded once for
; each chip. IX addresses a channel while lines are decoded; the tick's
; channel computation walks the channel's variables with HL.

        org BASE

START:  ld hl,MODULE
        jr INIT
        jp PLAY
        jr MUTE
SETUP:  db 0
CURPOS: dw 0

; PT3 header offsets
H_TABLE equ 99
H_SPEED equ 100
H_LOOP  equ 102
H_PATS  equ 103
H_SMPS  equ 105
H_ORNS  equ 169
H_POSNS equ 201

; Chip variables, from the chip's base
G_MOD     equ 0         ; module address
G_SMPTAB  equ 2         ; address of the sample table
G_ORNTAB  equ 4         ; address of the ornament table
G_PATTAB  equ 6         ; pattern table address
G_POS     equ 8         ; current byte of the position list
G_LOOP    equ 10        ; position list byte of the loop position
G_ENVBASE equ 12        ; envelope period of the last envelope line
G_ENVSLIDE equ 14       ; accumulated envelope slide
G_ENVADD  equ 16        ; envelope slide step
G_LINEENV equ 18        ; envelope period read on the current line
G_DELAY   equ 20        ; ticks per line
G_DCNT    equ 21        ; ticks left before the next line
G_NOISE   equ 22        ; noise period of the pattern
G_ADDNOISE equ 23       ; sample noise offset, kept across ticks
G_CENVDLY equ 24        ; ticks left before the next envelope slide step
G_ENVDLY  equ 25
G_LEVEL   equ 26        ; features level 0..2
G_ENVSET  equ 27        ; nonzero: the current line started an envelope
G_STOP    equ 28        ; nonzero: silent (no positions, or ended unlooped)
G_REGS    equ 29        ; R0..R13
G_SHAPEW  equ 43        ; nonzero: R13 is to be written (follows the registers)
G_CH      equ 44        ; three channels

; Channel variables. The tick's computation reads them in this order.
C_ON      equ 0         ; sound on (0/1)
C_SLOOP   equ 1         ; sample: loop, length, address of the ticks
C_SLEN    equ 2
C_STICK   equ 3
C_SPOS    equ 5
C_TACC    equ 6         ; kept sample tone shift
C_CURTS   equ 8         ; accumulated tone slide
C_AMPSL   equ 10        ; sample volume slide, -15..15
C_VOL     equ 11        ; channel volume
C_VROW    equ 12        ; its row of the volume table
C_ENVON   equ 14        ; 10h: envelope switched on
C_AMP     equ 15        ; amplitude register
C_NOISL   equ 16        ; kept sample noise shift
C_ENVSL   equ 17        ; kept sample envelope shift
C_OLOOP   equ 18        ; ornament: loop, length, address of the steps
C_OLEN    equ 19
C_OSTEP   equ 20
C_OPOS    equ 22
C_NOTE    equ 23
C_TONE    equ 24        ; tone period, 12 bits
C_TSCNT   equ 26        ; 0: no tone slide
C_TSDLY   equ 27
C_TSSTEP  equ 28
C_TSTYPE  equ 30        ; 0 glissando, 1 portamento
C_TDELTA  equ 31        ; portamento: target period minus start period
C_SLTO    equ 33        ; portamento target note
C_CURONOFF equ 34       ; vibrato: 0 none, else ticks left in the phase
C_ONOFF   equ 35        ; ticks of sound
C_OFFON   equ 36        ; ticks of silence
C_STRM    equ 37        ; byte stream of the pattern
C_CNT     equ 39        ; lines left before the next group
C_SKIP    equ 40        ; lines each group fills
C_PORN    equ 41        ; the stream's current ornament number
CHS       equ 42

G_NTAB    equ G_CH+3*CHS
NTABSIZE  equ 194       ; 96 periods, and room for table 3's shift
CHIPSIZE  equ G_NTAB+NTABSIZE

; ---------------------------------------------------------------- mute

MUTE:
        IF TS
        ld a,0FEh
        call MUTECHIP
        ld a,0FFh
MUTECHIP:
        ld bc,0FFFDh
        out (c),a
        ELSE
        ld bc,0FFFDh
        ENDIF
        ld e,0
        ld a,8
_m:     ld b,0FFh
        out (c),a
        ld b,0BFh
        out (c),e
        inc a
        cp 11
        jr nz,_m
        ret

; ---------------------------------------------------------------- init

INIT:   push ix
        IF TS
        push de
        ENDIF
        push hl
        ld hl,VARS
        ld de,VARS+1
        ld bc,VARSIZE-1
        ld (hl),0
        ldir
        ; volume table, columns 0..7 of each volume: (v * a + 7) div 15,
        ; built by stepping the remainder
        ld hl,VOLTAB
        ld c,0
_v1:    ld de,7
        ld b,8
_v2:    ld (hl),d
        inc hl
        ld a,e
        add a,c
        cp 15
        jr c,_v3
        sub 15
        inc d
_v3:    ld e,a
        djnz _v2
        inc c
        bit 4,c
        jr z,_v1
        pop hl
        call INIT1
        IF TS
        pop hl
        call INIT2
        ENDIF
        ld hl,SETUP
        res 7,(hl)
        pop ix
        ret

; Features level of the module at HL from its header text: "ProTracker 3."
; and its version digit (0..5 level 0, 7..9 level 2, else 1); the native
; header 1; anything else 0.
LEVELOF:
        push hl
        ld de,PTTEXT
        ld b,13
        call MATCH
        jr nz,_n
        ld a,(hl)
        cp '0'
        jr c,_1
        cp '6'
        jr c,_0
        cp '7'
        jr c,_1
        cp '9'+1
        jr nc,_1
        ld a,2
        jr _x
_n:     pop hl
        push hl
        ld de,NATTEXT
        ld b,17
        call MATCH
        jr z,_1
_0:     xor a
        jr _x
_1:     ld a,1
_x:     pop hl
        ret
MATCH:  ld a,(de)
        cp (hl)
        ret nz
        inc de
        inc hl
        djnz MATCH
        ret
PTTEXT: db "ProTracker 3."
NATTEXT: db "Brisko Tracker II"

; Note table A (0..4, above 4 as 4) to DE. Each table is kept as its top
; octave and, for every lower note, a 2-bit code k: period = (the period an
; octave up + 1 - k) / 2; the few periods that do not follow are listed.
; Table 3 is table 0 a note higher, under a period of its own.
GENNOTES:
        cp 5
        jr c,_g0
        ld a,4
_g0:    cp 3
        jr nz,_g1
        ex de,hl
        ld (hl),TABLE3LOW
        inc hl
        ld (hl),TABLE3HIGH
        inc hl
        ex de,hl
        xor a
_g1:    ld hl,NOTEPTRS
        add a,a
        ld c,a
        ld b,0
        add hl,bc
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ld bc,24
        ldir
        push hl
        ld bc,21
        add hl,bc
        ld (T_EXC),hl
        pop hl
        push de
        pop ix
        ld b,84
        ld c,12
_g2:    ld a,c
        and 3
        jr nz,_g3
        ld e,(hl)
        inc hl
_g3:    ld a,e
        and 3
        ld d,a
        srl e
        srl e
        push hl
        push de
        ld l,(ix-24)
        ld h,(ix-23)
        inc hl
        ld e,d
        ld d,0
        or a
        sbc hl,de
        srl h
        rr l
        ld de,(T_EXC)
        ld a,(de)
        cp c
        jr nz,_g4
        inc de
        ld a,(de)
        ld l,a
        inc de
        ld a,(de)
        ld h,a
        inc de
        ld (T_EXC),de
_g4:    ld (ix+0),l
        ld (ix+1),h
        inc ix
        inc ix
        pop de
        pop hl
        inc c
        djnz _g2
        ret

; ---------------------------------------------------------------- play

PLAY:   push ix
        call TICK1
        IF TS
        ld a,0FFh
        call SELECT
        ENDIF
        ld hl,CHIP1+G_REGS
        call OUTREGS
        IF TS
        call TICK2
        ld a,0FEh
        call SELECT
        ld hl,CHIP2+G_REGS
        call OUTREGS
        ld a,0FFh
        call SELECT
        ENDIF
        pop ix
        ret

        IF TS
SELECT: ld bc,0FFFDh
        out (c),a
        ret
        ENDIF

; HL = R0..R13 and the shape flag: the registers to the selected chip, R13
; only when a line started an envelope (or after the initialisation).
OUTREGS:
        ld de,0FFC0h
        ld c,0FDh
        xor a
_o:     ld b,d
        out (c),a
        ld b,e
        outi
        inc a
        ld b,d
        out (c),a
        ld b,e
        outi
        inc a
        cp 12
        jr nz,_o
        ld b,d
        out (c),a
        ld b,e
        outi
        inc hl
        ld a,(hl)
        or a
        ret z
        ld (hl),0
        dec hl
        ld a,13
        ld b,d
        out (c),a
        ld b,e
        outi
        ret

; ---------------------------------------------------------------- channels

; One tick of the channel at HL: its tone and amplitude, and its share of
; the mixer (D'), the envelope period (E') and the noise (T_ADDNOISE).
CHANNEL:
        ld a,(hl)               ; sound on?
        or a
        jp z,_off
        inc hl
        ld c,(hl)               ; sample loop
        inc hl
        ld b,(hl)               ; sample length
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)               ; DE = ticks
        inc hl
        ld a,(hl)               ; position
        cp b
        jp nc,_notick
        add a,a
        add a,a
        add a,e
        ld e,a
        jr nc,_c1
        inc d
_c1:    ld a,(hl)               ; next position, or the loop at the end
        inc a
        cp b
        jr c,_c2
        ld a,c
_c2:    ld (hl),a
        ex de,hl
        ld b,(hl)               ; tick byte 0
        inc hl
        ld c,(hl)               ; tick byte 1
        inc hl
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a                  ; tone shift
        ex de,hl
        inc hl                  ; kept shift
        ld a,(hl)
        add a,e
        ld e,a
        inc hl
        ld a,(hl)
        adc a,d
        ld d,a
        bit 6,c
        jr z,_c3
        ld (hl),d
        dec hl
        ld (hl),e
        inc hl
_c3:    inc hl                  ; tone slide joins the tone offset
        ld a,(hl)
        add a,e
        ld e,a
        inc hl
        ld a,(hl)
        adc a,d
        ld d,a
        push de
        inc hl                  ; volume slide
        ld a,(hl)
        bit 7,b
        jr z,_c5
        bit 6,b
        jr z,_c4
        cp 15
        jr z,_c5
        inc a
        ld (hl),a
        jr _c5
_c4:    cp 0F1h
        jr z,_c5
        dec a
        ld (hl),a
_c5:    ld e,a
        ld a,c
        and 0Fh
        add a,e
        jp p,_c6
        xor a
_c6:    cp 16
        jr c,_c7
        ld a,15
_c7:    inc hl                  ; volume
        cp 8
        jr nc,_c8
        inc hl                  ; its row: columns 0..7
        add a,(hl)
        ld e,a
        inc hl
        ld a,(hl)
        adc a,0
        ld d,a
        ld a,(de)
        jr _c9
_c8:    cpl                     ; columns 8..15: volume minus column 15 - a
        add a,16
        inc hl
        add a,(hl)
        ld e,a
        inc hl
        ld a,(hl)
        adc a,0
        ld d,a
        ld a,(de)
        dec hl
        dec hl
        neg
        add a,(hl)
        inc hl
        inc hl
_c9:    inc hl                  ; envelope
        bit 0,b
        jr nz,_c10
        or (hl)
_c10:   inc hl
        ld (hl),a               ; amplitude
        ld a,b                  ; noise or envelope offset, signed 5 bits
        rra
        and 1Fh
        xor 10h
        sub 10h
        inc hl                  ; noise slide
        bit 7,c
        jr nz,_c11
        add a,(hl)
        ld (T_ADDNOISE),a
        inc hl
        bit 5,c
        jr z,_c13
        dec hl
        ld (hl),a
        inc hl
        jr _c13
_c11:   inc hl                  ; envelope slide
        add a,(hl)
        bit 5,c
        jr z,_c12
        ld (hl),a
_c12:   exx
        add a,e
        ld e,a
        exx
_c13:   ld a,c                  ; tone off, noise off to mixer bits 3 and 6
        and 90h
        rrca
        exx
        or d
        ld d,a
        exx
_orn:   inc hl                  ; ornament
        ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld a,(hl)               ; position
        cp b
        jr nc,_o1
        add a,e
        ld e,a
        jr nc,_o0
        inc d
_o0:    ld a,(de)
        ld d,a                  ; its step
        ld a,(hl)
        jr _o2
_o1:    ld d,0
_o2:    inc a                   ; next position, or the loop at the end
        cp b
        jr c,_o3
        ld a,c
_o3:    ld (hl),a
        inc hl                  ; note: the 8-bit sum read as signed
        ld a,(hl)
        add a,d
        jp p,_o4
        xor a
        jr _o5
_o4:    cp 96
        jr c,_o5
        ld a,95
_o5:    exx                     ; tone = period + offset, 12 bits
        ld hl,(T_NTAB)
        add a,a
        add a,l
        ld l,a
        jr nc,_o6
        inc h
_o6:    ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        pop bc
        add hl,bc
        ld a,h
        and 0Fh
        ld b,a
        ld c,l
        push bc
        exx
        pop de
        inc hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl                  ; tone slide: the step taken now is heard
        ld a,(hl)               ; from the next tick on
        or a
        jr z,_vib
        dec a
        ld (hl),a
        jr nz,_vib
        push hl
        pop ix
        ld de,-C_TSCNT
        add ix,de
        ld a,(ix+C_TSDLY)
        ld (ix+C_TSCNT),a
        ld l,(ix+C_CURTS)
        ld h,(ix+C_CURTS+1)
        ld e,(ix+C_TSSTEP)
        ld d,(ix+C_TSSTEP+1)
        add hl,de
        ld (ix+C_CURTS),l
        ld (ix+C_CURTS+1),h
        ld a,(ix+C_TSTYPE)
        or a
        jr z,_s3
        ld e,(ix+C_TDELTA)    ; a portamento arrives when the sliding
        ld d,(ix+C_TDELTA+1)  ; reaches the distance in the step's
        bit 7,(ix+C_TSSTEP+1) ; direction
        jr z,_s1
        ex de,hl
_s1:    or a
        sbc hl,de
        jp pe,_s2
        jp m,_s3
        jr _arr
_s2:    jp p,_s3
_arr:   ld a,(ix+C_SLTO)
        ld (ix+C_NOTE),a
        xor a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
_s3:    ld de,C_TSCNT
        add ix,de
        push ix
        pop hl
_vib:   exx                     ; HL at the tone slide count
        srl d
        exx
        ld de,C_CURONOFF-C_TSCNT
        add hl,de
        ld a,(hl)               ; vibrato: sound and silence in turn
        or a
        ret z
        dec a
        ld (hl),a
        ret nz
        ld de,-C_CURONOFF
        add hl,de
        push hl
        pop ix
        ld a,(ix+C_ON)
        xor 1
        ld (ix+C_ON),a
        ld a,(ix+C_ONOFF)
        jr nz,_v
        ld a,(ix+C_OFFON)
_v:     ld (ix+C_CURONOFF),a
        ret
_notick:
        ld a,(hl)               ; no tick: the position still moves on
        inc a
        cp b
        jr c,_n1
        ld a,c
_n1:    ld (hl),a
        inc hl
        inc hl
        inc hl                  ; tone slide alone is the offset
        ld e,(hl)
        inc hl
        ld d,(hl)
        push de
        ld de,C_AMP-C_CURTS-1
        add hl,de
        ld (hl),0
        inc hl
        inc hl
        jp _orn
_off:   ld de,C_AMP
        add hl,de
        ld (hl),0
        ld de,C_TSCNT-C_AMP
        add hl,de
        jr _vib

; ---------------------------------------------------------------- chip code

; A chip: its initialisation, its tick and the decoding of its lines, with
; its variables at VB.
CHIPCODE MACRO INITC, TICKC, VB
        IF TS
        LOCAL LINE, NEXTPOS, SETPAT, GROUP, SETSMP, SETORN, PERIOD, INSTTAB, INSTNULL, SILENCE, CHA, CHB, CHC
        ENDIF
CHA     equ VB+G_CH
CHB     equ VB+G_CH+CHS
CHC     equ VB+G_CH+2*CHS

; HL = module: the chip starts at position 0.
INITC:  ld (VB+G_MOD),hl
        ld de,H_SMPS
        add hl,de
        ld (VB+G_SMPTAB),hl
        ld de,H_ORNS-H_SMPS
        add hl,de
        ld (VB+G_ORNTAB),hl
        ld hl,(VB+G_MOD)
        call LEVELOF
        ld (VB+G_LEVEL),a
        ld de,H_TABLE
        add hl,de
        ld a,(hl)
        ld de,VB+G_NTAB
        push hl
        call GENNOTES
        pop hl
        inc hl
        ld a,(hl)               ; speed
        ld (VB+G_DELAY),a
        inc hl
        inc hl
        ld c,(hl)               ; loop position
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld hl,(VB+G_MOD)
        add hl,de
        ld (VB+G_PATTAB),hl
        ld a,1
        ld (VB+G_DCNT),a
        ld (VB+G_SHAPEW),a
        ld ix,CHA
        call _i0
        ld ix,CHB
        call _i0
        ld ix,CHC
        call _i0
        ; count the positions; the loop position stays inside the list
        ld hl,(VB+G_MOD)
        ld de,H_POSNS
        add hl,de
        ld (VB+G_POS),hl
        IF TS
        ELSE
        ld (CURPOS),hl
        ENDIF
        ld a,(hl)
        cp 0FFh
        jr z,_i4
        ld b,0
        ld e,l
        ld d,h
_i1:    ld a,(de)
        cp 0FFh
        jr z,_i2
        inc de
        inc b
        jr nz,_i1
_i2:    ld a,b
        or a
        jr z,_i3                ; 256 positions
        ld a,c
        cp b
        jr c,_i3
        ld c,b
        dec c
_i3:    push hl
        ld b,0
        add hl,bc
        ld (VB+G_LOOP),hl
        pop hl
        ld a,(hl)
        jp SETPAT
_i4:    ld a,1
        ld (VB+G_STOP),a
        ret
_i0:    push bc                 ; sample 1, ornament 0, volume 15
        ld a,1
        call SETSMP
        xor a
        call SETORN
        ld a,15
        ld (ix+C_VOL),a
        ld hl,VOLTAB+15*8
        ld (ix+C_VROW),l
        ld (ix+C_VROW+1),h
        pop bc
        ret

; One tick.
TICKC:  ld a,(VB+G_STOP)
        or a
        jp nz,SILENCE
        ld hl,VB+G_DCNT
        dec (hl)
        call z,LINE
        ret c
        ld hl,VB+G_NTAB
        ld (T_NTAB),hl
        ld a,(VB+G_ADDNOISE)
        ld (T_ADDNOISE),a
        exx
        ld de,0
        exx
        ld hl,CHA
        call CHANNEL
        ld hl,CHB
        call CHANNEL
        ld hl,CHC
        call CHANNEL
        ld hl,(CHA+C_TONE)
        ld (VB+G_REGS),hl
        ld hl,(CHB+C_TONE)
        ld (VB+G_REGS+2),hl
        ld hl,(CHC+C_TONE)
        ld (VB+G_REGS+4),hl
        ld a,(CHA+C_AMP)
        ld (VB+G_REGS+8),a
        ld a,(CHB+C_AMP)
        ld (VB+G_REGS+9),a
        ld a,(CHC+C_AMP)
        ld (VB+G_REGS+10),a
        ld a,(T_ADDNOISE)
        ld (VB+G_ADDNOISE),a
        ld hl,VB+G_NOISE
        add a,(hl)
        and 1Fh
        ld (VB+G_REGS+6),a
        exx
        ld a,d
        ld (VB+G_REGS+7),a
        ld a,e
        exx
        ld c,a                  ; envelope offsets, signed
        rla
        sbc a,a
        ld b,a
        ld hl,(VB+G_ENVBASE)
        ld de,(VB+G_ENVSLIDE)
        add hl,de
        add hl,bc
        ld (VB+G_REGS+11),hl
        ld hl,VB+G_CENVDLY      ; envelope slide, heard from the next tick on
        ld a,(hl)
        or a
        ret z
        dec (hl)
        ret nz
        ld a,(VB+G_ENVDLY)
        ld (hl),a
        ld hl,(VB+G_ENVADD)
        add hl,de
        ld (VB+G_ENVSLIDE),hl
        ret

SILENCE:
        xor a
        ld (VB+G_REGS+8),a
        ld (VB+G_REGS+9),a
        ld (VB+G_REGS+10),a
        scf
        ret

; The next line; carry set when the chip stopped at the end of the song.
LINE:   xor a
        ld (VB+G_ENVSET),a
        ld ix,CHA
        dec (ix+C_CNT)
        jr nz,_l2
        ld l,(ix+C_STRM)
        ld h,(ix+C_STRM+1)
        ld a,(hl)
        or a
        jr nz,_l1
        call NEXTPOS
        ret c
        ld ix,CHA
_l1:    call GROUP
_l2:    ld ix,CHB
        dec (ix+C_CNT)
        call z,GROUP
        ld ix,CHC
        dec (ix+C_CNT)
        call z,GROUP
        ld a,(VB+G_ENVSET)      ; the line's envelope period, when some
        or a                    ; channel started an envelope
        jr z,_l3
        ld hl,(VB+G_LINEENV)
        ld (VB+G_ENVBASE),hl
_l3:    ld a,(VB+G_DELAY)
        ld (VB+G_DCNT),a
        or a
        ret

; The end of a pattern: the next position, or the loop position after the
; last one (or a stop, carry set, when looping is disabled).
NEXTPOS:
        ld hl,(VB+G_POS)
        inc hl
        ld a,(hl)
        cp 0FFh
        jr nz,_p1
        ld hl,SETUP
        set 7,(hl)
        bit 0,(hl)
        jr nz,_p2
        ld hl,(VB+G_LOOP)
        ld a,(hl)
_p1:    ld (VB+G_POS),hl
        IF TS
        ELSE
        ld (CURPOS),hl
        ENDIF
        call SETPAT
        or a
        ret
_p2:    ld a,1
        ld (VB+G_STOP),a
        jr SILENCE

; A = position byte (pattern number x 3): the three streams start, each with
; one line to go, skip 1 and ornament 0; the pattern's noise is 0.
SETPAT: ld l,a
        ld h,0
        add hl,hl
        ld de,(VB+G_PATTAB)
        add hl,de
        xor a
        ld (VB+G_NOISE),a
        ld de,CHA+C_STRM
        call _sp
        ld de,CHB+C_STRM
        call _sp
        ld de,CHC+C_STRM
_sp:    ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        push hl
        ld hl,(VB+G_MOD)
        add hl,bc
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ld (hl),1               ; lines left
        inc hl
        ld (hl),1               ; skip
        inc hl
        ld (hl),0               ; ornament
        pop hl
        ret

; Reads the next event group of channel IX and applies it. While reading:
; B = envelope type (0 none, 15 off), C = ornament, D = sample, E = command.
GROUP:  ld l,(ix+C_STRM)
        ld h,(ix+C_STRM+1)
        ld bc,0
        ld d,b
        ld e,b
_rg:    ld a,(hl)
        inc hl
        cp 50h
        jr c,_low
        cp 0B0h
        jp c,_note
        jr z,_b0
        cp 0C0h
        jr c,_bx
        jp z,_rel
        cp 0D0h
        jr c,_vol
        jp z,_empty
        cp 0F0h
        jr c,_smp
        and 0Fh                 ; F0..FF: envelope off, ornament, sample
        ld c,a
        ld (ix+C_PORN),a
        ld b,15
_smp2:  ld a,(hl)
        inc hl
        srl a
        ld d,a
        jr _rg
_smp:   sub 0D0h
        ld d,a
        jr _rg
_vol:   and 0Fh
        ld (ix+C_VOL),a
        push hl
        add a,a
        add a,a
        add a,a
        ld hl,VOLTAB
        add a,l
        ld l,a
        jr nc,_vol1
        inc h
_vol1:  ld (ix+C_VROW),l
        ld (ix+C_VROW+1),h
        pop hl
        jr _rg
_b0:    ld b,15
        ld c,(ix+C_PORN)
        jr _rg
_bx:    sub 0B1h
        jr z,_skip
        ld b,a
        call _envp
        ld c,(ix+C_PORN)
        jr _rg
_skip:  ld a,(hl)
        inc hl
        ld (ix+C_SKIP),a
        jr _rg
_low:   cp 40h
        jr nc,_orn
        cp 20h
        jr nc,_noise
        cp 10h
        jr nc,_env
        or a                    ; command bytes 1..5, 8, 9
        jr z,_rg
        cp 6
        jr c,_cmd
        cp 8
        jr c,_rg
        cp 10
        jp nc,_rg
_cmd:   ld e,a
        jp _rg
_noise: sub 20h
        ld (VB+G_NOISE),a
        jp _rg
_orn:   sub 40h
        ld c,a
        ld (ix+C_PORN),a
        jp nz,_rg
        ld a,b                  ; ornament 0: envelope off unless a type is set
        or a
        jp nz,_rg
        ld b,15
        jp _rg
_env:   sub 10h                 ; 10..1F: envelope type, period, sample
        ld b,15
        jr z,_env0
        ld b,a
        call _envp
_env0:  ld c,(ix+C_PORN)
        jp _smp2
_envp:  ld a,(hl)
        inc hl
        ld (VB+G_LINEENV+1),a
        ld a,(hl)
        inc hl
        ld (VB+G_LINEENV),a
        ret

; Line bytes; then the parameters of the group's command.
_empty: ld a,0FFh
        jr _line
_rel:   ld a,0FEh
        jr _line
_note:  sub 50h
_line:  ld (T_NOTE),a
        ld a,e
        or a
        jr z,_done
        ld a,(hl)
        inc hl
        ld (T_P1),a
        ld a,e
        cp 5
        jr z,_vib
        cp 3
        jr z,_done
        cp 4
        jr z,_done
        cp 9
        jr z,_done
        cp 2
        jr nz,_word
        inc hl                  ; the note distance: playback works it out
        inc hl
_word:  push de                 ; a step: its size modulo 256, with its sign
        ld e,(hl)
        inc hl
        ld a,(hl)
        inc hl
        ld d,0
        rla
        ld a,e
        jr nc,_w1
        neg
        jr z,_w1
        ld a,e
        dec d
_w1:    ld e,a
        ld (T_P2),de
        pop de
        jr _done
_vib:   ld a,(T_P1)
        add a,a
        add a,a
        add a,a
        add a,a
        add a,(hl)
        inc hl
        ld (T_P1),a
_done:  ld (ix+C_STRM),l
        ld (ix+C_STRM+1),h
        ld a,(ix+C_SKIP)
        ld (ix+C_CNT),a

; The gathered group, in the interpreter's order: note, sample, envelope and
; ornament, command.
        ld a,e
        cp 2
        jr nz,_a0
        ld a,(ix+C_NOTE)
        ld (T_PREVN),a
        ld a,(ix+C_CURTS)
        ld (T_PREVS),a
        ld a,(ix+C_CURTS+1)
        ld (T_PREVS+1),a
_a0:    ld a,(T_NOTE)
        cp 0FFh
        jr z,_aenv
        ld (ix+C_ON),0
        cp 0FEh
        jr z,_a1
        ld (ix+C_NOTE),a
        ld (ix+C_ON),1
_a1:    xor a
        ld (ix+C_SPOS),a
        ld (ix+C_OPOS),a
        ld (ix+C_AMPSL),a
        ld (ix+C_NOISL),a
        ld (ix+C_ENVSL),a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURONOFF),a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
        ld (ix+C_TACC),a
        ld (ix+C_TACC+1),a
        or d
        call nz,SETSMP
_aenv:  ld a,b
        or a
        jr z,_aenv0
        cp 15
        jr z,_aoff
        ld (ix+C_ENVON),10h
        ld (VB+G_REGS+13),a
        ld (VB+G_SHAPEW),a
        ld (VB+G_ENVSET),a
        ld hl,0
        ld (VB+G_ENVSLIDE),hl
        xor a
        ld (VB+G_CENVDLY),a
        jr _aorn
_aoff:  ld (ix+C_ENVON),0
_aorn:  ld a,c
        call SETORN
        jr _acmd
_aenv0: ld a,c
        or a
        call nz,SETORN
_acmd:  ld a,e
        dec a
        ret m
        jr z,_gliss
        dec a
        jr z,_porta
        dec a
        jr z,_spos
        dec a
        jr z,_opos
        dec a
        jr z,_vibr
        sub 3
        jr z,_envsl
        ld a,(T_P1)             ; 9: speed, from the next reload on
        or a
        ret z
        ld (VB+G_DELAY),a
        ret
_spos:  ld a,(T_P1)
        ld (ix+C_SPOS),a
        ret
_opos:  ld a,(T_P1)
        ld (ix+C_OPOS),a
        ret
_vibr:  ld a,(T_P1)
        ld b,a
        and 0Fh
        ld (ix+C_OFFON),a
        ld a,b
        rrca
        rrca
        rrca
        rrca
        and 0Fh
        ld (ix+C_ONOFF),a
        ld (ix+C_CURONOFF),a
        xor a
        ld (ix+C_TSCNT),a
        ld (ix+C_CURTS),a
        ld (ix+C_CURTS+1),a
        ret
_envsl: ld a,(T_P1)
        ld (VB+G_ENVDLY),a
        ld (VB+G_CENVDLY),a
        ld hl,(T_P2)
        ld (VB+G_ENVADD),hl
        ret
_gliss: ld a,(T_P1)
        ld (ix+C_TSDLY),a
        or a
        jr nz,_gl1
        ld a,(VB+G_LEVEL)       ; delay 0 takes one step at level 2
        cp 2
        ld a,0
        jr nz,_gl1
        inc a
_gl1:   ld (ix+C_TSCNT),a
        ld hl,(T_P2)
        ld (ix+C_TSSTEP),l
        ld (ix+C_TSSTEP+1),h
        xor a
        ld (ix+C_TSTYPE),a
        ld (ix+C_CURONOFF),a
        ret
_porta: ld a,(T_NOTE)           ; with a note; without one from level 1 on
        cp 0FEh
        ret z
        jr c,_pt1
        ld a,(VB+G_LEVEL)
        or a
        ret z
_pt1:   ld a,(T_P1)
        ld (ix+C_TSDLY),a
        ld (ix+C_TSCNT),a
        ld a,(ix+C_NOTE)
        ld (ix+C_SLTO),a
        call PERIOD
        push hl
        ld a,(T_PREVN)
        ld (ix+C_NOTE),a
        call PERIOD
        ex de,hl
        pop hl
        or a
        sbc hl,de
        ld (ix+C_TDELTA),l
        ld (ix+C_TDELTA+1),h
        ld a,(VB+G_LEVEL)
        or a
        jr z,_pt2
        ld de,(T_PREVS)
        ld (ix+C_CURTS),e
        ld (ix+C_CURTS+1),d
_pt2:   ld e,(ix+C_CURTS)
        ld d,(ix+C_CURTS+1)
        or a
        sbc hl,de               ; delta - sliding, signed
        ld a,0
        jp po,_pt3
        jp m,_pt4               ; overflow: the sign bit reads inverted
        dec a
        jr _pt4
_pt3:   jp p,_pt4
        dec a
_pt4:   ld hl,(T_P2)            ; the step's size, then its sign
        bit 7,h
        call nz,NEGHL
        or a
        call nz,NEGHL
        ld (ix+C_TSSTEP),l
        ld (ix+C_TSSTEP+1),h
        ld (ix+C_TSTYPE),1
        ld (ix+C_CURONOFF),0
        ret

; HL = period of note A.
PERIOD: ld hl,VB+G_NTAB
        add a,a
        add a,l
        ld l,a
        jr nc,_pe
        inc h
_pe:    ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ret

; A = sample number: its loop, length and ticks to channel IX (an empty
; sample when the module has none of that number).
SETSMP: push bc
        push de
        ld c,C_SLOOP
        cp 32
        jr nc,INSTNULL
        ld hl,(VB+G_SMPTAB)
        jr INSTTAB

; A = ornament number: its loop, length and steps to channel IX, from its
; first step.
SETORN: push bc
        push de
        ld (ix+C_OPOS),0
        ld c,C_OLOOP
        ld hl,(VB+G_ORNTAB)
INSTTAB:
        add a,a
        add a,l
        ld l,a
        jr nc,_st1
        inc h
_st1:   ld e,(hl)
        inc hl
        ld d,(hl)
        ld a,d
        or e
        jr z,INSTNULL
        ld hl,(VB+G_MOD)
        add hl,de
        ex de,hl
        push ix
        pop hl
        ld b,0
        add hl,bc
        ld a,(de)               ; loop
        ld (hl),a
        inc de
        inc hl
        ld a,(de)               ; length
        ld (hl),a
        inc de
        inc hl
        ld (hl),e               ; steps or ticks
        inc hl
        ld (hl),d
        pop de
        pop bc
        ret
INSTNULL:
        push ix
        pop hl
        ld b,0
        add hl,bc
        xor a
        ld (hl),a
        inc hl
        ld (hl),a
        pop de
        pop bc
        ret
        ENDM

        CHIPCODE INIT1, TICK1, CHIP1
        IF TS
        CHIPCODE INIT2, TICK2, CHIP2
        ENDIF

NEGHL:  push af
        xor a
        sub l
        ld l,a
        sbc a,a
        sub h
        ld h,a
        pop af
        ret

        include "notetables.inc"

; ---------------------------------------------------------------- variables

CODEEND:
VARS    equ CODEEND
T_NOTE  equ VARS                ; line byte of the group: note, 0FEh release, 0FFh none
T_P1    equ VARS+1              ; first command parameter
T_P2    equ VARS+2              ; command step
T_PREVN equ VARS+4              ; note before the group (portamento)
T_PREVS equ VARS+5              ; sliding before the group (portamento)
T_EXC   equ VARS+7              ; note table exceptions being read
T_NTAB  equ VARS+9              ; note table of the chip being computed
T_ADDNOISE equ VARS+11          ; its sample noise offset
VOLTAB  equ VARS+12             ; 16 volumes x columns 0..7
CHIP1   equ VOLTAB+128
        IF TS
CHIP2   equ CHIP1+CHIPSIZE
VARSEND equ CHIP2+CHIPSIZE
        ELSE
VARSEND equ CHIP1+CHIPSIZE
        ENDIF
VARSIZE equ VARSEND-VARS
MODULE  equ VARSEND
