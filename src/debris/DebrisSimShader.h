// The simulation program of the 96 debris pieces: every pass evaluates the
// whole update of every piece and writes the four values of its `stage`.
#pragma once

// Advances each of the 96 pieces by one frame, one fragment per piece, reading its four state
// texels and writing only the texel chosen by `stage`, so four passes with the same inputs and
// seed agree on one new state. A live piece follows the closed-form drag solution toward its
// terminal velocity, bounces off the body where coverage is set, off the floor and frame sides,
// and dies when its life ends or it leaves the frame margins. A dead piece may respawn at the
// first of up to 24 hashed points lying on a body edge that passes the motion and speed tests.
constexpr const char* kDebrisSimFS = R"(#version 410 core
uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy, mRest, mFric;
uniform float mCollide;
uniform float mFloor;
in vec2 uv;
out vec4 fragColor;

float h21( vec2 p )
{
	p = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}
float h( float a, float b ) { return h21( vec2( a, b ) ); }

// Gradient of the wide soft mask (channel b) around p.
vec2 maskGradient( vec2 p )
{
	return vec2( texture( fieldTex, p + vec2( 0.004, 0.0 ) ).b - texture( fieldTex, p - vec2( 0.004, 0.0 ) ).b,
	             texture( fieldTex, p + vec2( 0.0, 0.004 ) ).b - texture( fieldTex, p - vec2( 0.0, 0.004 ) ).b );
}

void main()
{
	int i = int( gl_FragCoord.x );
	float fi = float( i );
	ivec2 tc = ivec2( i, 0 );
	vec4 S0 = texelFetch( s0Tex, tc, 0 );
	vec4 S1 = texelFetch( s1Tex, tc, 0 );
	vec4 S2 = texelFetch( s2Tex, tc, 0 );
	vec4 S3 = texelFetch( s3Tex, tc, 0 );

	vec2 pos = S0.xy;
	vec2 vel = S0.zw;
	float life = S1.x, grav = S1.y, ang = S1.z, spin = S1.w;
	float size = S2.x, phaseSeed = S2.y;
	float lifeS = S2.w > 0.1 ? S2.w : 1.0;
	float spawned = 0.0;
	float depth = S3.x, depthVel = S3.y, tilt = S3.z, tiltSpeed = S3.w;

	if( life > 0.0 )
	{
		// Exact solution of the drag towards the terminal velocity.
		float sizeMid = ( mSizeMin + mSizeMax ) * 0.5;
		float tau = mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 );
		float k = exp( -dt / tau );
		vec2 gv = vec2( 0.0, -grav * tau );
		vec2 u = vel;
		vel = gv + ( u - gv ) * k;
		vel += vec2( h( fi, seed ) - 0.5, h( seed, fi + 5.0 ) - 0.5 ) * mTurb * vec2( 1.0 / aspect, 1.0 ) * sqrt( dt ) * 4.0;
		pos += gv * dt + ( u - gv ) * tau * ( 1.0 - k );

		// Contact with the moving body, for pieces at its depth.
		if( mCollide > 0.0 && ( 1.0 - life ) * mLife > 0.08 && abs( depth ) < 0.28 )
		{
			vec4 Fc = texture( fieldTex, pos );
			if( Fc.r > 0.5 )
			{
				vec2 gn = maskGradient( pos );
				vec2 gP = vec2( gn.x / aspect, gn.y );
				if( length( gP ) > 1e-6 )
				{
					vec2 n = -gP / length( gP );
					vec2 vP = vec2( vel.x * aspect, vel.y );
					vec2 bP = texture( physTex, pos ).rg * 1.6;
					bP.x *= aspect;
					vec2 vr = vP - bP;
					float vn = dot( vr, n );
					if( vn < 0.0 )
					{
						vec2 vt = vr - vn * n;
						float r = mRest * mCollide;
						float fr = mFric * mCollide;
						vr = -r * vn * n + vt * ( 1.0 - fr );
						spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;
						tiltSpeed += abs( vn ) * 6.0 * fr;
						vec2 nv = bP + vr;
						vel = vec2( nv.x / aspect, nv.y );
					}
					float pen = max( ( Fc.g - 0.5 ) * 0.03, 0.0 ) + 0.004;
					pos += vec2( n.x / aspect, n.y ) * pen * mCollide;
				}
			}
		}

		// Floor.
		if( mFloor > 0.5 && mCollide > 0.0 && grav > 0.05 )
		{
			float fy = 0.03 + size * 0.5;
			if( pos.y < fy )
			{
				pos.y = fy;
				if( vel.y < 0.0 )
				{
					vel.y = -vel.y * mRest;
					if( vel.y < 0.06 ) vel.y = 0.0;
					vel.x *= 1.0 - mFric * 0.7;
					spin *= 0.4;
					tiltSpeed *= 0.3;
				}
				vel.x *= exp( -dt * 6.0 * mFric );
				tilt = mix( tilt, floor( tilt / 3.14159 + 0.5 ) * 3.14159, 0.25 );
			}
		}

		// Frame sides; no ceiling.
		if( mCollide > 0.0 )
		{
			if( pos.x < 0.0 && vel.x < 0.0 ) { pos.x = 0.0; vel.x = -vel.x * mRest; }
			if( pos.x > 1.0 && vel.x > 0.0 ) { pos.x = 1.0; vel.x = -vel.x * mRest; }
		}

		depthVel *= k;
		depth = clamp( depth + depthVel * dt, -1.1, 3.0 );

		ang += spin * dt;
		spin *= exp( -dt / 1.5 );
		tilt += tiltSpeed * dt;
		tiltSpeed *= exp( -dt / 2.0 );

		life -= dt / ( mLife * lifeS );

		if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 ) life = 0.0;
	}
	else if( h( fi, seed ) < min( amount * 0.6 * mSpawn, 0.95 ) )
	{
		for( int k = 0; k < 24; ++k )
		{
			float fk = float( k );
			vec2 c = vec2( h( fi * 1.37 + fk, seed * 1.1 ), h( fk * 2.11 + fi, seed * 1.7 + 3.0 ) );
			vec2 bv = texture( physTex, c ).rg * 1.6;
			float spd = length( vec2( bv.x * aspect, bv.y ) );
			float edge = 1.0 - abs( texture( fieldTex, c ).b - 0.5 ) * 2.0;
			float mot = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
			if( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 ) continue;

			vec2 gn = maskGradient( c );
			vec2 nout = length( gn ) > 1e-5 ? -gn / length( gn ) : vec2( 0.0 );
			bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			if( spd < 0.15 && !drip ) continue;
			if( drip && h( fi + 3.0, seed * 2.3 ) > 0.25 ) continue;

			vec4 hh = vec4( h( fi, seed + 7.0 ), h( fi + 9.0, seed ), h( seed, fi * 3.0 ), h( seed * 0.7, fi + 11.0 ) );
			float strong = smoothstep( 0.15, 1.2, spd );

			pos = c;
			depth = 0.0;
			ang = 0.0;
			tilt = 0.0;
			life = 1.0;
			vec2 inherited = bv * mInherit * inertia;
			if( drip )
			{
				vel = vec2( 0.0, -0.05 );
				depthVel = 0.0;
			}
			else
			{
				vel = inherited + nout * ( mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) ) * vec2( 1.0 / aspect, 1.0 ) * inertia
				    + vec2( hh.x - 0.5, hh.y - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
				depthVel = ( hh.w - 0.5 ) * 2.0 * ( mPop * 1.8 + 0.15 ) * ( 0.4 + strong ) * inertia;
			}
			grav = ( mG >= 0.0 && mG < 0.5 ) ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
			spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
			tiltSpeed = ( hh.z - 0.5 ) * 2.0 * ( mSpin * 1.2 + 0.4 ) * ( 0.4 + strong );

			// Log-normal and wide: tiny bits and a few big chunks.
			float sMid = ( mSizeMin + mSizeMax ) * 0.5;
			float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			size = mix( sMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z );
			size *= exp( ( hh.w - 0.5 ) * 1.9 );
			size = clamp( size, mSizeMin * 0.4, mSizeMax * 2.0 );

			// Light pieces are flung harder, heavy ones lag.
			float massK = clamp( size / max( sMid, 1e-4 ), 0.4, 2.5 );
			if( !drip ) vel = ( vel - inherited ) / sqrt( massK ) + inherited * ( 0.7 + 0.6 * fract( hh.y * 5.3 ) );

			lifeS = 0.6 + 0.8 * fract( hh.x * 7.31 + hh.w );
			phaseSeed = hh.x * 97.0;
			spawned = 1.0;
			break;
		}
	}

	if( stage < 0.5 ) fragColor = vec4( pos, vel );
	else if( stage < 1.5 ) fragColor = vec4( max( life, 0.0 ), grav, ang, spin );
	else if( stage < 2.5 ) fragColor = vec4( size, phaseSeed, spawned, lifeS );
	else fragColor = vec4( depth, depthVel, tilt, tiltSpeed );
}
)";
